// The search box's query language, read by one pure function.
//
//   进程 调度          every word must occur (in the name or the body), whatever its length
//   "open addressing"  a phrase: the quoted text as it stands; “…” quotes too
//   数据库 -实验        a leading '-' excludes a word or a phrase
//   链表 OR 队列        OR (or '|') between two words or phrases: either one
//
// Words are separated by ASCII white space, U+3000 (the full-width space),
// ',' and ';'. Every term is a substring matched case-blind for ASCII letters.
// What the reader cannot use is never dropped without a word: it is kept as a
// literal word, or the query gets a note saying what was left out.
// - An unclosed quote quotes the rest of the query.
// - OR or '|' without a word or phrase on both sides is the literal word.
// - A lone '-' is the literal word "-".
// - A query of exclusions alone finds nothing and says why: listing every
//   file that lacks a word is not a search.
// - Bytes that are not UTF-8 (and NUL) separate words; a query left with no
//   term at all (only such bytes, or empty quotes) finds nothing and says why.
// - Beyond kMaxQueryBytes or kMaxTerms the rest is left out, with a note.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace query {

// A shell's search box holds 511 characters; a few hundred bytes of UTF-8 more
// than that leaves room for any query a person types.
inline constexpr size_t kMaxQueryBytes = 2048;
// Each term is one index lookup and one count per candidate document.
inline constexpr size_t kMaxTerms = 32;

// One or more alternatives, any of which satisfies the clause. Terms are
// lower-cased (ASCII letters only).
struct Clause {
    std::vector<std::string> any;
};

struct Query {
    std::vector<Clause> all;            // every clause must be satisfied
    std::vector<std::string> excluded;  // none of these may occur
    std::string note;                   // empty, or what the reader left out and why
    // Positive terms, each once, in the order written.
    std::vector<std::string> terms() const;
    bool empty() const { return all.empty(); }
};

Query parse(std::string_view text);

// Characters (not bytes) of a UTF-8 term: the indexes answer terms of one and
// two characters differently from longer ones.
size_t char_count(std::string_view term);

}  // namespace query
