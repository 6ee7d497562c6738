// The excerpt of a search hit: the stretch of text holding the most distinct
// query terms, each occurrence marked.
#pragma once

#include <cstddef>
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
};

// At most `width` bytes of `text` (plus "…" at a cut end), white-space runs
// shown as one space, never cutting a UTF-8 character. The window is the one
// of `width` bytes that holds the most distinct terms, the earliest of equals,
// placed about a third in. `terms` are lower-cased; matching ignores ASCII case.
// Occurrences are looked for up to kMaxSnippetOccurrences per term.
Snippet make_snippet(std::string_view text, const std::vector<std::string>& terms, size_t width);

inline constexpr size_t kMaxSnippetOccurrences = 4096;
