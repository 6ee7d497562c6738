// The excerpt of a search hit: the stretch of text holding the most distinct
// query terms, each occurrence marked.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A marked occurrence: byte offset and length inside the excerpt's text.
struct Mark {
    int start = 0;
    int length = 0;
};

struct Snippet {
    std::string text;
    std::vector<Mark> marks;
    int page = 0;  // the "----- 第 N 页 -----" before the excerpt; 0 without one
    int focus = -1;  // in an excerpt cut around one hit, the index in `marks` of that hit
};

// At most `width` bytes of `text` (plus "…" at a cut end), white-space runs
// shown as one space, never cutting a UTF-8 character. The window is the one
// of `width` bytes that holds the most distinct terms, the earliest of equals,
// placed about a third in. `terms` are lower-cased; matching ignores ASCII case.
// The text is walked once, and only until a window holds every term.
Snippet make_snippet(std::string_view text, const std::vector<std::string>& terms, size_t width);

// The same excerpt from the first bytes of a text (`whole` false), when they
// settle it: a window there holds every term and the excerpt ends before
// them. Empty when the rest of the text is needed; never empty when `whole`.
std::optional<Snippet> snippet_of_prefix(std::string_view text, bool whole, const std::vector<std::string>& terms,
                                         size_t width);

// The most occurrences of one term that hit_excerpts and term_ranges look for.
inline constexpr size_t kMaxSnippetOccurrences = 4096;

// Marks in order, overlapping or touching ones joined (terms may overlap, as
// 数据 in 数据结构), as a highlighter draws them.
std::vector<Mark> merge_marks(std::vector<Mark> marks);
// Where the terms stand in a short text (a file's name), joined as above.
std::vector<Mark> term_ranges(std::string_view text, const std::vector<std::string>& terms);

// One excerpt for each hit of the terms in `text`, in the text's order, at
// most `max_hits`: overlapping occurrences make one hit, each excerpt is cut
// around its hit the way make_snippet cuts around its window, every term in
// it is marked, `focus` names the hit's mark, and `page` is its page.
std::vector<Snippet> hit_excerpts(std::string_view text, const std::vector<std::string>& terms, size_t width,
                                  size_t max_hits);
