#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "core/util.h"
#include "text/snippet.h"
#include "text/text_common.h"

TEST(Snippet, KeyFarIntoTheTextSitsAThirdIn) {
    std::string text(500, 'a');
    text += "KEYWORD";
    text += std::string(500, 'b');
    std::string s = make_snippet(text, "keyword other", 180);
    ASSERT_EQ(s.rfind("…", 0), 0u);
    std::string body = s.substr(3);
    EXPECT_EQ(body.size(), 180u);
    EXPECT_EQ(body.find("KEYWORD"), 60u);
}

TEST(Snippet, StartOfTextAndEmptyQuery) {
    EXPECT_EQ(make_snippet("short\r\n\n\n\ntext", "text", 180), "short  text");
    EXPECT_EQ(make_snippet("line1\r\n\n\n\nline2", "  ", 180), "line1\n\nline2");  // breaks stay
    EXPECT_EQ(make_snippet("abc", "zzz", 180), "abc");
    EXPECT_EQ(make_snippet("Hello World", "world", 180), "Hello World");
}

TEST(Snippet, DropsAPartialFirstLineAfterTheCut) {
    std::string text = std::string(100, 'x') + "\n" + std::string(50, 'y') + "KEY";
    EXPECT_EQ(make_snippet(text, "KEY", 180), "…" + std::string(50, 'y') + "KEY");
}

TEST(Snippet, NeverCutsInsideAUtf8Character) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "数据";
    text += "结构体";
    for (int i = 0; i < 200; ++i) text += "算法";
    for (int width : {180, 100, 31, 7}) {
        std::string s = make_snippet(text, "结构体", width);
        EXPECT_TRUE(valid_utf8(s)) << width;
        // Every cut lands on a three-byte character boundary.
        EXPECT_EQ((s.size() - 3) % 3, 0u) << width;
    }
    EXPECT_TRUE(valid_utf8(make_snippet(text, "", 100)));
}

TEST(Snippet, CountOccurrences) {
    EXPECT_EQ(count_occurrences("aaaa", "aa"), 2);  // non-overlapping
    EXPECT_EQ(count_occurrences("Data data DATA", " data "), 3);
    EXPECT_EQ(count_occurrences("数据结构，数据", "数据"), 2);
    EXPECT_EQ(count_occurrences("", "x"), 0);
    EXPECT_EQ(count_occurrences("x", "  "), 0);
    // Case folded on both sides, at the start of the needle and inside it;
    // matches that end the text count.
    EXPECT_EQ(count_occurrences("xAbC abc ABc", "aBC"), 3);
    EXPECT_EQ(count_occurrences("1A1a_1a", "1A"), 3);
    EXPECT_EQ(count_occurrences("ä Ä", "ä"), 1);  // only ASCII folds
    EXPECT_EQ(count_occurrences("ab", "abc"), 0);
}

// The count skips ahead by different rules for needles of letters alone, with
// a byte that has no case, and with CJK; each is checked against a plain
// scan over texts drawn from a small alphabet, so that near-matches abound.
TEST(Snippet, CountMatchesAPlainScan) {
    const std::string alphabet[] = {"a", "A", "b", "B", " ", "1", "数", "据", "\xE6", "\x95"};
    const std::string needles[] = {"ab", "aba", "a b", "1a", "数据", "据a", "b数", "\x95", "aaaa", "b"};
    auto plain = [](const std::string& text, const std::string& needle) {
        const std::string t = lower_ascii(text);
        int n = 0;
        for (size_t p = t.find(needle); p != std::string::npos; p = t.find(needle, p + needle.size())) ++n;
        return n;
    };
    std::mt19937 rng(5);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (int k = rng() % 40; k > 0; --k) text += alphabet[rng() % std::size(alphabet)];
        for (const std::string& needle : needles)
            ASSERT_EQ(count_folded(text, needle), plain(text, needle)) << text << " / " << needle;
    }
}
