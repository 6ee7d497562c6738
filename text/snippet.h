// Search-result helpers: a short excerpt around the query, and a count of
// its occurrences for ranking.
#pragma once

#include <string>

// An excerpt of at most `width` bytes (plus a leading "…" when it does not
// start at the beginning) with the query's first word about a third in.
// Cuts fall on UTF-8 character boundaries.
std::string make_snippet(const std::string& text, const std::string& query, int width);

// Non-overlapping occurrences of the trimmed needle, ignoring ASCII case.
int count_occurrences(const std::string& text, const std::string& needle);

// The same count over a text and a needle that are already trimmed and
// lower-cased, for callers that count one text several times.
int count_lowered(const std::string& lowered_text, const std::string& lowered_needle);
