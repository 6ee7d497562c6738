// The search: reads the query, takes the candidates the store's indexes give,
// keeps those whose text holds every clause and no excluded term, ranks all
// of them and only then cuts to the limit, and writes the excerpts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/snippet.h"
#include "store/db.h"
#include "text/query.h"

struct SearchHit {
    int64_t file_id = 0;
    int64_t course_id = 0;
    std::string course_name;
    std::string name;
    std::string rel_path;
    std::string category;
    std::string ext;
    std::string snippet;
    int64_t size = 0;
    int64_t mtime = 0;
    int score = 0;          // the ranking value ×100, at least 1
    bool body_hit = false;  // some term occurs in the body
    std::vector<Mark> marks;  // the terms inside `snippet`
    int page = 0;             // the page the snippet comes from; 0 unknown
    std::vector<Mark> name_marks;  // the terms inside `name`, joined
    std::string index_note;        // why the stored text is partial or missing; empty when whole
};

// What ranking reads of one matching document: per positive term (in the
// order of Query::terms) its occurrences in the name and in the body; a term
// of one or two characters counts 1 in the body wherever it occurs there, as
// the short-term index knows only which documents hold it.
struct DocFigures {
    int64_t file_id = 0;
    int64_t mtime = 0;
    int64_t body_chars = 0;  // body_chars() of the body
    std::vector<int> in_name;
    std::vector<int> in_body;
};

// Every term counts alike: a term in the name weighs more than any number of
// occurrences in the body, and body occurrences are damped by the document's
// length against the average (BM25 with k1 = 1.2, b = 0.9), so a long question
// bank does not bury the lecture. Ties go to the newer file, then the higher id.
double relevance(const DocFigures& d, double average_chars);
// Indices of the best `limit` of `docs`, best first; the order is total, so
// any limit cuts it alike. `scores` gets every document's relevance.
std::vector<size_t> rank_order(const std::vector<DocFigures>& docs, std::vector<double>& scores,
                               size_t limit = SIZE_MAX);

inline constexpr int kSnippetWidth = 180;

// Up to `limit` hits, best first. `note` (when given) gets the query's note.
std::vector<SearchHit> search_library(Database& db, const std::string& query, int64_t course_id,
                                      const std::string& ext, int limit, std::string* note = nullptr);
