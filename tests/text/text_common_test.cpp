#include <gtest/gtest.h>

#include "common/testkit.h"
#include "core/utf.h"
#include "text/text_common.h"

namespace {

std::string fixture_str(const std::string& rel) {
    std::vector<uint8_t> b = testkit::read_fixture(rel);
    return std::string(b.begin(), b.end());
}

TEST(TextCommon, CollapseBlank) {
    struct Case { std::string in, out; };
    for (const Case& c : {
             Case{"", ""},
             Case{"a\r\n\r\n\r\n\r\nb", "a\n\nb"},
             Case{"a\n\n\n\n\nb\n", "a\n\nb\n"},
             Case{"\n\n\n", "\n\n"},
             Case{"a\n\r\r\n\nb", "a\n\nb"},          // CR does not break a run
             Case{"a\n\n \n\n\nb", "a\n\n \n\nb"},     // a space does
             Case{"\r\r", ""},
         }) {
        std::string t = c.in;
        collapse_blank(t);
        EXPECT_EQ(t, c.out) << testing::PrintToString(c.in);
    }
}

TEST(TextCommon, NaturalLess) {
    struct Case { const char* a; const char* b; bool less; };
    for (const Case& c : {
             Case{"slide2.xml", "slide10.xml", true},
             Case{"slide10.xml", "slide2.xml", false},
             Case{"slide1.xml", "slide01.xml", true},    // equal numbers: shorter first
             Case{"slide01.xml", "slide1.xml", false},
             Case{"", "a", true},
             Case{"", "", false},
             Case{"a", "", false},
             Case{"sheet9.xml", "sheet10.xml", true},
             Case{"abc", "abd", true},
             Case{"ab", "abc", true},
             Case{"abc", "ab", false},
             Case{"a1", "ab", true},                     // '1' < 'b'
             Case{"\xC3\xA9", "z", true},                 // bytes compare signed
             Case{"x99999999999999999999999", "x1", false},
         }) {
        EXPECT_EQ(natural_less(c.a, c.b), c.less) << c.a << " < " << c.b;
    }
}

TEST(TextCommon, IsDelim) {
    std::string all;
    for (int c = 0; c < 256; ++c)
        if (is_delim(static_cast<unsigned char>(c))) all += static_cast<char>(c);
    EXPECT_EQ(all, "%()/<>[]{}");
}

TEST(TextCommon, AppendCodePoint) {
    struct Case { uint32_t cp; std::string utf8; };
    for (const Case& c : {Case{0, ""}, Case{0x41, "A"}, Case{0xE9, "é"}, Case{0x6D4B, "测"},
                          Case{0x1F600, "\xF0\x9F\x98\x80"}, Case{0x110000, "\xEF\xBF\xBD"}}) {
        std::string out = "x";
        append_utf16be(out, c.cp);
        EXPECT_EQ(out, "x" + c.utf8) << c.cp;
    }
}

TEST(TextCommon, ValidUtf8) {
    struct Case { std::string in; bool ok; };
    for (const Case& c : {
             Case{"", true}, Case{"plain", true}, Case{"中文", true}, Case{"\xF0\x9F\x98\x80", true},
             Case{"\xC0\x80", true},           // overlong, but well formed
             Case{"\xED\xA0\x80", true},       // surrogate, but well formed
             Case{"\x80", false}, Case{"\xE4\xB8", false}, Case{"\xE4\x41\x80", false},
             Case{"\xF8\x80\x80\x80\x80", false}, Case{"\xD6\xD0\xCE\xC4", false},
         }) {
        EXPECT_EQ(valid_utf8(c.in), c.ok) << testing::PrintToString(c.in);
    }
}

TEST(TextCommon, BytesToWideByCodePage) {
    EXPECT_EQ(u8(bytes_to_w("")), "");
    EXPECT_EQ(u8(bytes_to_w("\xD6\xD0\xCE\xC4")), "中文");          // GBK
    EXPECT_EQ(u8(bytes_to_w("\xB2\xE2")), "测");
    EXPECT_EQ(u8(bytes_to_w("caf\xE9 ok")), "café ok");            // neither GBK nor Big5
    // 0x81 before a space is no GBK or Big5 pair, and 1252 leaves it
    // undefined: byte for byte, as U+0081.
    EXPECT_EQ(u8(bytes_to_w("\x81 ")), "\xC2\x81 ");
}

// Code page 936 accepts most Big5 text, giving private-use characters for
// its punctuation; the Big5 reading has none and must win in both builds.
TEST(TextCommon, BytesToWidePrefersBig5OverPrivateUseGbk) {
    std::string big5 = fixture_str("text/plain_big5.txt");
    std::string text = u8(bytes_to_w(big5));
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "資料結構與演算法課程大綱：第一週緒論，第二週線性表與鏈結串列，第三週堆疊與佇列。"
              "期末考試佔百分之六十，作業繳交請於週五前完成。教師：陳老師。");
    // Simplified text keeps its GBK reading.
    EXPECT_EQ(u8(bytes_to_w(fixture_str("text/plain_gbk.txt"))).substr(0, 24), "数据结构与算法课");
}

TEST(TextCommon, Utf16ToUtf8) {
    const uint16_t units[] = {0x41, 0xD83D, 0xDE00, 0xD800, 0x42, 0xDC00, 0, 0x4E2D};
    EXPECT_EQ(utf16_to_utf8(units, 8), std::string("A\xF0\x9F\x98\x80\xEF\xBF\xBD" "B\xEF\xBF\xBD", 12) +
                                           std::string(1, '\0') + "中");
}

}  // namespace
