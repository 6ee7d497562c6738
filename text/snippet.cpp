#include "text/snippet.h"

#include <cctype>
#include <cstring>

#include "core/util.h"
#include "text/text_common.h"

namespace {

// The first `n` bytes, cut back to a character boundary.
std::string head(const std::string& s, size_t n) { return s.substr(0, utf8_char_start(s, n)); }

std::string first_word(const std::string& q) {
    std::string word;
    for (char c : q) {
        unsigned char b = static_cast<unsigned char>(c);
        bool sep = b < 0x80 && (c == ' ' || c == ',' || std::ispunct(b));
        if (sep) {
            if (!word.empty()) return word;
        } else {
            word += c;
        }
    }
    return word.empty() ? q : word;
}

}  // namespace

std::string make_snippet(const std::string& text, const std::string& query, int width) {
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    const std::string q = trim(query);
    if (q.empty()) {
        std::string piece = head(text, 2 * w);
        collapse_blank(piece);
        return head(piece, w);
    }
    const std::string key = first_word(q);
    size_t pos = text.find(key);
    if (pos == std::string::npos) pos = lower_ascii(text).find(lower_ascii(key));
    if (pos == std::string::npos) pos = 0;

    size_t start = pos > w / 3 ? utf8_char_start(text, pos - w / 3) : 0;
    std::string piece = text.substr(start, utf8_char_start(text, start + 2 * w) - start);
    if (start > 0) {
        size_t lf = piece.find('\n');
        if (lf != std::string::npos && lf < 20) piece.erase(0, lf + 1);
    }
    collapse_blank(piece);
    piece = head(piece, w);
    for (char& c : piece)
        if (c == '\n') c = ' ';
    return start > 0 ? "…" + piece : piece;
}

int count_folded(std::string_view text, std::string_view needle) {
    if (needle.empty() || text.size() < needle.size()) return 0;
    auto fold = [](char c) { return static_cast<unsigned char>(c - 'A') < 26 ? static_cast<char>(c + 32) : c; };
    const char first = needle[0];
    const bool letter = first >= 'a' && first <= 'z';
    const char* p = text.data();
    const char* const last = text.data() + (text.size() - needle.size());
    int n = 0;
    while (p <= last) {
        if (!letter) {
            // Most needles start with a byte that has no case: memchr finds it fast.
            p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(last - p) + 1));
            if (!p) break;
        } else if (fold(*p) != first) {
            ++p;
            continue;
        }
        size_t k = 1;
        while (k < needle.size() && fold(p[k]) == needle[k]) ++k;
        if (k == needle.size()) {
            ++n;
            p += needle.size();
        } else {
            ++p;
        }
    }
    return n;
}

int count_occurrences(const std::string& text, const std::string& needle) {
    return count_folded(text, lower_ascii(trim(needle)));
}
