/*
 * Checks query::parse against tables of expected results, compared through shape, a one-line
 * rendering of a parsed query. Cases cover word splitting, quoted phrases, exclusions, OR, case
 * folding, duplicate words, the notes attached to unusable input, length limits and malformed
 * UTF-8. char_count is checked separately.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/query.h"

namespace {

// A query written back in one line: clauses joined by " & ", alternatives by
// " | ", exclusions as "-x", so a table row reads like the query it expects.
std::string shape(const query::Query& q) {
    std::string out;
    for (const query::Clause& c : q.all) {
        if (!out.empty()) out += " & ";
        // Each alternative is bracketed, so spaces inside a phrase stay visible; only the second
        // and later alternatives get a " | " before them.
        for (size_t i = 0; i < c.any.size(); ++i) out += (i ? " | " : "") + ("[" + c.any[i] + "]");
    }
    // Exclusions are appended after every clause, whatever their place in the input: "数据库 -实验"
    // renders as "[数据库] -[实验]".
    for (const std::string& x : q.excluded) out += (out.empty() ? "-[" : " -[") + x + "]";
    return out;
}

TEST(Query, ReadsWordsPhrasesExclusionsAndOr) {
    struct Case {
        const char* in;
        const char* want;
    };
    const Case cases[] = {
        {"进程 调度", "[进程] & [调度]"},
        {"进程\xE3\x80\x80调度,死锁;链表\t栈", "[进程] & [调度] & [死锁] & [链表] & [栈]"},
        {"操作系统 进程", "[操作系统] & [进程]"},
        {"a", "[a]"},
        {"Open Addressing", "[open] & [addressing]"},
        {"\"open addressing\"", "[open addressing]"},
        {"“开放 寻址” 哈希", "[开放 寻址] & [哈希]"},
        {"“混用\"", "[混用]"},
        {"数据库 -实验", "[数据库] -[实验]"},
        {"数据库 -\"lab report\"", "[数据库] -[lab report]"},
        {"链表 OR 队列 栈", "[链表] | [队列] & [栈]"},
        {"链表|队列|堆", "[链表] | [队列] | [堆]"},
        {"a or b", "[a] & [or] & [b]"},
        {"OR 链表", "[or] & [链表]"},
        {"链表 OR", "[链表] & [or]"},
        {"链表 OR -实验", "[链表] & [or] -[实验]"},
        {"a OR OR b", "[a] & [or] | [b]"},
        {"|", "[|]"},
        {"- 链表", "[-] & [链表]"},
        {"x-y", "[x-y]"},
        {"--x", "-[-x]"},
        {"ab\"cd", "[ab\"cd]"},
        {"\"未闭合 的引号", "[未闭合 的引号]"},
        {"\"\" 空", "[空]"},
        {"链表 链表 LINKED linked", "[链表] & [linked]"},
        {"C++ 50%_x", "[c++] & [50%_x]"},
        {"  \t ", ""},
    };
    // The input is streamed on failure, so a failing row names its own query.
    for (const Case& c : cases) EXPECT_EQ(shape(query::parse(c.in)), c.want) << c.in;
}

TEST(Query, NotesWhatItCannotUse) {
    query::Query only_out = query::parse("-实验 -作业");
    EXPECT_TRUE(only_out.empty());
    EXPECT_EQ(only_out.excluded.size(), 2u);
    EXPECT_NE(only_out.note.find("排除"), std::string::npos);

    EXPECT_TRUE(query::parse("链表 栈").note.empty());

    // What each kind of bad input says: a fragment of the note, or "" for none
    // (punctuation and lone dashes are words the user may look for).
    std::string words40;
    // Forty distinct words, so no deduplication can bring the count back under the term limit.
    for (int i = 0; i < 40; ++i) words40 += "w" + std::to_string(i) + " ";
    std::string words3000;
    // Each "词 " is 4 bytes (3 in UTF-8 plus a space), so 3000 of them make 12000 bytes and trip
    // the length note, not the word-count note.
    for (int i = 0; i < 3000; ++i) words3000 += "词 ";
    struct Case {
        std::string in;
        const char* note;
    };
    const Case cases[] = {
        {std::string(10000, 'x'), "查询过长"},
        {words3000, "查询过长"},
        {words40, "查询词过多"},
        {"!!! 。，、 ...", ""},
        {"- - -", ""},
        {"-- -x", "只有排除的词"},
        {"\"\" \xFF\xFE", "没有可查找的词"},
        {"\xE9\x93", "没有可查找的词"},
        {std::string("\0\0", 2), ""},
        {" \xE3\x80\x80 ", ""},
    };
    for (const Case& c : cases) {
        const std::string note = query::parse(c.in).note;
        // An empty fragment means the input must leave no note at all, not merely a note without
        // some text.
        if (*c.note)
            EXPECT_NE(note.find(c.note), std::string::npos) << c.in.substr(0, 40) << " -> " << note;
        else
            EXPECT_EQ(note, "") << c.in.substr(0, 40);
    }
}

TEST(Query, BadInputIsBounded) {
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "w" + std::to_string(i) + " ";
    query::Query q = query::parse(many);
    // 5000 distinct words are cut to exactly kMaxTerms clauses, and the cut is reported in the
    // note.
    EXPECT_EQ(q.all.size(), query::kMaxTerms);
    EXPECT_FALSE(q.note.empty());

    const std::string long_word(10000, 'x');
    q = query::parse(long_word);
    ASSERT_EQ(q.all.size(), 1u);
    // The 10000-byte word is truncated to kMaxQueryBytes rather than rejected.
    EXPECT_EQ(q.all[0].any[0].size(), query::kMaxQueryBytes);
    EXPECT_FALSE(q.note.empty());

    // A cut inside a character keeps whole characters only.
    std::string han;
    for (int i = 0; i < 1000; ++i) han += "链";
    q = query::parse(han);
    // "链" is 3 bytes, so a length divisible by 3 shows the cut never splits a character.
    EXPECT_EQ(q.all[0].any[0].size() % 3, 0u);

    EXPECT_EQ(shape(query::parse(std::string("a\0b", 3))), "[a] & [b]");
    // Invalid bytes separate words like spaces do: "a\xFF\xFEb" yields two words, and the
    // truncated or overlong sequences vanish.
    EXPECT_EQ(shape(query::parse("a\xFF\xFE" "b \xE9\x93 \xC0\xAF")), "[a] & [b]");
    EXPECT_EQ(shape(query::parse("\"a\xFF" "b\"")), "[a b]");
    EXPECT_EQ(shape(query::parse("!!! ??? ...")), "[!!!] & [???] & [...]");
    EXPECT_EQ(shape(query::parse("- - -")), "[-]");
}

TEST(Query, CharCountCountsCharactersNotBytes) {
    // "链表" is 6 bytes but 2 characters.
    EXPECT_EQ(query::char_count("链表"), 2u);
    EXPECT_EQ(query::char_count("ab"), 2u);
    EXPECT_EQ(query::char_count("数据结构"), 4u);
}

}  // namespace
