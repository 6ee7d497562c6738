#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>

#include "core/strings.h"
#include "library/snippet.h"
#include "text/folded.h"
#include "text/text_common.h"

namespace {

std::vector<std::string> marked(const Snippet& s) {
    std::vector<std::string> out;
    for (const Mark& m : s.marks) out.push_back(s.text.substr(m.start, m.length));
    return out;
}

}  // namespace

TEST(Snippet, WindowWithTheMostDistinctTermsSitsAThirdIn) {
    // "kernel" alone early, "kernel" and "thread" together later: the later window wins.
    std::string text = "kernel " + std::string(500, 'a') + " ";
    const size_t together = text.size();
    text += "the KERNEL schedules each thread" + std::string(500, 'b');
    const Snippet s = make_snippet(text, {"kernel", "thread"}, 180);
    ASSERT_EQ(s.text.rfind("…", 0), 0u);
    EXPECT_EQ(s.text.size(), 3 + 180 + 3);  // "…" on both cut ends
    EXPECT_EQ(marked(s), (std::vector<std::string>{"KERNEL", "thread"}));
    const size_t in = s.text.find("the KERNEL");
    EXPECT_GE(in, 40u);
    EXPECT_LE(in, 80u);
    EXPECT_EQ(text.compare(together, 10, "the KERNEL"), 0);
}

// The text is searched in growing prefixes; the excerpt must be the one
// the whole text gives, wherever the window and its marks fall.
TEST(Snippet, LongTextsGiveTheWholeTextsWindow) {
    const std::string pad(6000, 'x');
    struct Case {
        std::string text;
        std::vector<std::string> terms;
        std::string want_marks;  // the marked texts, joined by '|'
    };
    const Case cases[] = {
        // One term early, both together only past the first prefix.
        {"alpha " + pad + " alpha beta " + pad, {"alpha", "beta"}, "alpha|beta"},
        // The window straddles the first prefix's end: a mark beyond it counts.
        {std::string(4000, 'y') + " alpha " + std::string(80, ' ') + " alpha " + pad, {"alpha"}, "alpha|alpha"},
        // A term that never occurs: the whole text is searched.
        {pad + " alpha " + pad + pad + " alpha beta", {"alpha", "beta", "gamma"}, "alpha|beta"},
        // White space squeezed over the prefix's end.
        {std::string(4090, 'z') + " alpha" + std::string(300, ' ') + "alpha", {"alpha"}, "alpha|alpha"},
    };
    for (const Case& c : cases) {
        const Snippet s = make_snippet(c.text, c.terms, 180);
        std::string got;
        for (const std::string& m : marked(s)) got += (got.empty() ? "" : "|") + m;
        EXPECT_EQ(got, c.want_marks) << c.text.size();
    }
}

// Search results read a body's first bytes and keep their excerpt only when
// it is the whole text's: for every cut of random texts (terms straddling the
// cut, white space runs over it, windows past it), an excerpt from the prefix
// is the whole text's, and every shown occurrence of a term is marked.
TEST(Snippet, PrefixGivesTheWholeTextsExcerptOrNone) {
    const std::string pieces[] = {"a", "B", "b", "x", " ", "\n", "数", "据", "kernel", "KerNel", "abab",
                                  "\n----- 第 7 页 -----\n"};
    const std::vector<std::vector<std::string>> queries = {
        {"ab"}, {"ab", "数据"}, {"kernel", "b数"}, {"kernel", "x", "数据"}, {"bab", "ba", "zz"}, {"kernel", "e"},
        {"abab", "ba"}};
    auto same = [](const Snippet& a, const Snippet& b) {
        if (a.text != b.text || a.page != b.page || a.marks.size() != b.marks.size()) return false;
        for (size_t i = 0; i < a.marks.size(); ++i)
            if (a.marks[i].start != b.marks[i].start || a.marks[i].length != b.marks[i].length) return false;
        return true;
    };
    std::mt19937 rng(11);
    int settled_early = 0;
    for (int round = 0; round < 60; ++round) {
        std::string text;
        for (int k = 20 + rng() % 120; k > 0; --k) text += pieces[rng() % std::size(pieces)];
        for (const std::vector<std::string>& terms : queries) {
            // Narrow excerpts end before a long occurrence over the cut does.
            const size_t width = round % 2 ? 40 : 5;
            const Snippet whole = make_snippet(text, terms, width);
            EXPECT_TRUE(valid_utf8(whole.text)) << text;
            // Marks cover the terms' occurrences in what is shown, whole ones alone.
            const bool cut_start = whole.text.rfind("…", 0) == 0;
            std::string shown = whole.text.substr(cut_start ? 3 : 0);
            if (shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "…") == 0) shown.resize(shown.size() - 3);
            std::vector<Mark> want = term_ranges(shown, terms);
            for (Mark& m : want) m.start += cut_start ? 3 : 0;
            const std::vector<Mark> got = merge_marks(whole.marks);
            ASSERT_EQ(got.size(), want.size()) << text << " / " << terms[0];
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(got[i].start == want[i].start && got[i].length == want[i].length);
            for (size_t n = 0; n < text.size(); ++n) {
                const std::optional<Snippet> part =
                    snippet_of_prefix(std::string_view(text).substr(0, n), false, terms, width);
                if (!part) continue;
                ++settled_early;
                ASSERT_TRUE(same(*part, whole)) << "cut at " << n << ": " << text << " / " << terms[0];
            }
        }
    }
    EXPECT_GT(settled_early, 1000);
}

// A window found only near the end of a long text, on its page; the first
// term alone is found early, and in other cases of letters.
TEST(Snippet, WindowLateInALongText) {
    std::string text = "Kernel 首页\n";
    for (int page = 1; page <= 400; ++page)
        text += "----- 第 " + std::to_string(page) + " 页 -----\n" + std::string(3000, page % 2 ? 'k' : ' ') +
                "数据结构\n";
    text += "the KERNEL runs each Thread 数据";
    const Snippet s = make_snippet(text, {"kernel", "thread", "数据"}, 180);
    EXPECT_EQ(marked(s), (std::vector<std::string>{"数据", "KERNEL", "Thread", "数据"}));
    EXPECT_EQ(s.page, 400);
    EXPECT_EQ(s.text.compare(s.text.size() - 6, 6, "数据"), 0);  // the text's end: no "…"
    EXPECT_FALSE(snippet_of_prefix(std::string_view(text).substr(0, 4096), false, {"kernel", "thread"}, 180));
}

TEST(Snippet, WhiteSpaceIsSqueezedAndMarksFollowIt) {
    const Snippet s = make_snippet("short\r\n\n\n\ttext  and text", {"text"}, 180);
    EXPECT_EQ(s.text, "short text and text");
    EXPECT_EQ(marked(s), (std::vector<std::string>{"text", "text"}));
    EXPECT_EQ(s.marks[0].start, 6);
    EXPECT_EQ(make_snippet("abc", {"zzz"}, 180).text, "abc");
    EXPECT_TRUE(make_snippet("abc", {"zzz"}, 180).marks.empty());
    // A phrase over squeezed spaces is marked over what remains of it.
    const Snippet p = make_snippet("open  addressing", {"open  addressing"}, 180);
    EXPECT_EQ(marked(p), std::vector<std::string>{"open addressing"});
    // Overlapping terms are each marked.
    EXPECT_EQ(marked(make_snippet("数据结构", {"数据", "数据结构"}, 180)),
              (std::vector<std::string>{"数据结构", "数据"}));
}

TEST(Snippet, DropsAPartialFirstLineAfterTheCut) {
    std::string text = std::string(100, 'x') + "\n" + std::string(50, 'y') + "KEY";
    EXPECT_EQ(make_snippet(text, {"key"}, 180).text, "…" + std::string(50, 'y') + "KEY");
}

TEST(Snippet, NeverCutsInsideAUtf8Character) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "数据";
    text += "结构体";
    for (int i = 0; i < 200; ++i) text += "算法";
    for (size_t width : {180u, 100u, 31u, 7u, 1u}) {
        const Snippet s = make_snippet(text, {"结构体"}, width);
        EXPECT_TRUE(valid_utf8(s.text)) << width;
        for (const Mark& m : s.marks) EXPECT_TRUE(valid_utf8(s.text.substr(m.start, m.length))) << width;
    }
    EXPECT_TRUE(valid_utf8(make_snippet(text, {}, 100).text));
    // A term longer than the width is shown from its start, unmarked.
    EXPECT_TRUE(valid_utf8(make_snippet(text, {"数据数据数据数据数据"}, 10).text));
}

TEST(Snippet, PageOfTheWindow) {
    std::string text = "----- 第 1 页 -----\n前言\n----- 第 12 页 -----\n" + std::string(300, 'z') +
                       " 进程调度\n----- 第 13 页 -----\n";
    EXPECT_EQ(make_snippet(text, {"进程"}, 180).page, 12);
    EXPECT_EQ(make_snippet(text, {"前言"}, 180).page, 1);
    EXPECT_EQ(make_snippet("no pages 进程", {"进程"}, 180).page, 0);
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

TEST(Snippet, MergeMarksJoinsOverlapsAndKeepsOrder) {
    using M = std::vector<Mark>;
    auto same = [](const M& a, const M& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].start != b[i].start || a[i].length != b[i].length) return false;
        return true;
    };
    EXPECT_TRUE(same(merge_marks({{9, 3}, {0, 6}, {3, 6}}), M{{0, 12}}));  // 数据结构 after 数据 and 结构
    EXPECT_TRUE(same(merge_marks({{10, 2}, {0, 4}, {4, 2}, {1, 1}, {7, 0}}), M{{0, 6}, {10, 2}}));
    EXPECT_TRUE(same(term_ranges("Open addressing 开放寻址", {"open", "寻址"}), M{{0, 4}, {22, 6}}));
    EXPECT_TRUE(term_ranges("无关的文字", {"傅里叶"}).empty());
}

TEST(Snippet, HitExcerptsWalkEveryHitInOrderWithItsPage) {
    const std::string filler(400, 'x');
    const std::string text = "----- 第 1 页 -----\n进程" + filler + "\n----- 第 2 页 -----\n" + filler + "死锁与进程" +
                             filler + "\n----- 第 12 页 -----\n进程调度";
    const std::vector<Snippet> hits = hit_excerpts(text, {"进程", "死锁"}, 120, 100);
    ASSERT_EQ(hits.size(), 4u);
    std::vector<std::string> focused;
    std::vector<int> pages;
    for (const Snippet& s : hits) {
        ASSERT_GE(s.focus, 0);
        ASSERT_LE(s.text.size(), 120u + 6);
        focused.push_back(s.text.substr(s.marks[s.focus].start, s.marks[s.focus].length));
        pages.push_back(s.page);
        EXPECT_TRUE(valid_utf8(s.text)) << s.text;
    }
    EXPECT_EQ(focused, (std::vector<std::string>{"进程", "死锁", "进程", "进程"}));
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 2, 12}));
    // The second and third hits share a window: both terms are marked in each.
    EXPECT_EQ(marked(hits[1]), (std::vector<std::string>{"死锁", "进程"}));
    EXPECT_EQ(hit_excerpts(text, {"进程", "死锁"}, 120, 2).size(), 2u);
    EXPECT_TRUE(hit_excerpts(text, {"红黑树"}, 120, 100).empty());
}

TEST(Snippet, HitExcerptsJoinOverlappingTermsIntoOneHit) {
    const std::vector<Snippet> hits = hit_excerpts("学习数据结构。", {"数据", "数据结构", "结构"}, 60, 10);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(merge_marks(hits[0].marks).size(), 1u);
}
