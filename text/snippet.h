// Search-result helpers: a short excerpt around the query, and a count of
// its occurrences for ranking.
#pragma once

#include <string>
#include <string_view>

// An excerpt of at most `width` bytes (plus a leading "…" when it does not
// start at the beginning) with the query's first word about a third in.
// Cuts fall on UTF-8 character boundaries.
std::string make_snippet(std::string_view text, const std::string& query, int width);

// Non-overlapping occurrences of the trimmed needle, ignoring ASCII case.
int count_occurrences(const std::string& text, const std::string& needle);

// The same count with the needle already trimmed and lower-cased: the text
// is folded on the way, in one pass, without a lowered copy.
int count_folded(std::string_view text, std::string_view lowered_needle);
