#include <gtest/gtest.h>

#include "common/testkit.h"
#include "text/plaintext.h"

namespace {

const char* kGb = "数据结构与算法课程大纲：第一周绪论，第二周线性表与链表，第三周栈和队列。期末考试占百分之六十。\n";

std::string fixture_str(const std::string& rel) {
    std::vector<uint8_t> b = testkit::read_fixture(rel);
    return std::string(b.begin(), b.end());
}

// A byte literal with its embedded zero bytes.
template <size_t N>
std::string B(const char (&s)[N]) {
    return std::string(s, N - 1);
}

std::string utf16le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST(PlainText, ByteOrderMarksAndShortInputs) {
    struct Case { std::string in, out; };
    for (const Case& c : {
             Case{"", ""},
             Case{"a", "a"},
             Case{"\xE9", "é"},                                   // one byte: 1252 after GBK/Big5 refuse it
             Case{"\xFF\xFE", ""},
             Case{"\xFE\xFF", ""},
             Case{"ab", "ab"},
             Case{"\xEF\xBB\xBF", ""},
             Case{"\xEF\xBB\xBFok", "ok"},
             Case{"\xFF\xFE" "A", ""},                            // 3 bytes: no complete unit
             Case{B("\xFF\xFE" "A\0B\0C"), "AB"},                    // odd byte ignored
             Case{B("\xFE\xFF\0A\x4E\x2D"), "A中"},
             Case{B("\xFF\xFE\x3D\xD8\x00\xDE"), "\xF0\x9F\x98\x80"},  // surrogate pair
             Case{B("\xFF\xFE" "A\0\0\0B\0"), B("A\0B")},  // zero units kept
             Case{"abc", "abc"},
         }) {
        EXPECT_EQ(decode_plain_text(c.in), c.out) << testing::PrintToString(c.in);
    }
}

TEST(PlainText, UnmarkedUtf16NeedsMoreThan32ZeroHighBytes) {
    std::string many = utf16le(std::string(33, 'x'));   // 33 zero bytes at odd offsets
    EXPECT_EQ(decode_plain_text(many), std::string(33, 'x'));
    std::string few = utf16le(std::string(32, 'x'));
    EXPECT_EQ(decode_plain_text(few), few);              // valid UTF-8 with NULs, taken as is
    std::string odd = many + "!";                        // odd length is never UTF-16
    EXPECT_EQ(decode_plain_text(odd), odd);
    // Only the first 512 bytes are looked at.
    std::string late = std::string(512, 'y') + utf16le(std::string(100, 'x'));
    EXPECT_EQ(decode_plain_text(late), late);
}

TEST(PlainText, FilesInTheirEncodings) {
    struct Case { const char* file; std::string text; };
    std::string en = "Week 1: introduction. Week 2: lists. Read chapter 3 before class; homework is due on Friday. ";
    for (const Case& c : {
             Case{"text/plain_gbk.txt", kGb},
             Case{"text/plain_utf8_bom.txt", kGb},
             Case{"text/plain_bom_gbk.txt", kGb},     // BOM, but the body is GBK
             Case{"text/plain_utf16be_bom.txt", kGb},
             Case{"text/plain_utf16le_nobom.txt", en + en + "\n" + kGb},
             Case{"text/plain_cp1252.txt", "Café naïve – “quoted”\n"},
             Case{"text/plain_big5.txt",
                  "資料結構與演算法課程大綱：第一週緒論，第二週線性表與鏈結串列，第三週堆疊與佇列。"
                  "期末考試佔百分之六十，作業繳交請於週五前完成。教師：陳老師。\n"},
         }) {
        EXPECT_EQ(decode_plain_text(fixture_str(c.file)), c.text) << c.file;
    }
}

}  // namespace
