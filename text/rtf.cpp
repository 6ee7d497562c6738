#include "text/rtf.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "core/util.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// A run of \'hh escapes starting at s[i]; double-byte characters split over
// two escapes are decoded together. Returns where scanning resumes, or i
// when no escape was taken.
size_t hex_run(std::string_view s, size_t i, std::string& out) {
    std::string bytes;
    size_t k = i;
    while (s.size() - k >= 4 && s[k] == '\\' && s[k + 1] == '\'') {
        char pair[3] = {s[k + 2], s[k + 3], 0};
        char* end = nullptr;
        long v = std::strtol(pair, &end, 16);
        if (end == pair) break;
        bytes += static_cast<char>(v);
        k += 4;
    }
    if (bytes.empty()) return i;
    out += u8(bytes_to_w(bytes));
    return k;
}

// \uN with its fallback. Returns where scanning resumes, or i when no digit
// follows (then it is an ordinary control word such as \ul).
size_t unicode_escape(std::string_view s, size_t i, std::string& out) {
    size_t k = i + 2;
    bool neg = k < s.size() && s[k] == '-';
    if (neg) ++k;
    if (k >= s.size() || !is_digit(s[k])) return i;
    long long v = 0;
    for (; k < s.size() && is_digit(s[k]); ++k)
        if (v < 1000000) v = v * 10 + (s[k] - '0');
    if (neg) v = -v;
    if (v < 0) v += 65536;
    if (v >= 0 && (v <= 0xD7FF || (v >= 0xE000 && v <= 0xFFFF))) {
        if (v == 0) out += '\0';
        else append_utf16be(out, static_cast<uint32_t>(v));
    }
    if (k < s.size() && s[k] == '?') ++k;
    else if (s.size() - k >= 4 && s[k] == '\\' && s[k + 1] == '\'') k += 4;
    return k;
}

// A control word and its optional numeric parameter; an empty word when a
// non-letter follows the backslash.
size_t control_word(std::string_view s, size_t i, std::string& out) {
    size_t k = i + 1;
    size_t w = k;
    while (k < s.size() && is_alpha(s[k])) ++k;
    std::string_view word = s.substr(w, k - w);
    if (word == "par" || word == "line" || word == "row" || word == "cell") out += '\n';
    else if (word == "tab") out += '\t';
    size_t p = k;
    if (p < s.size() && s[p] == '-') ++p;
    if (p < s.size() && is_digit(s[p])) {
        while (p < s.size() && is_digit(s[p])) ++p;
        if (p < s.size() && s[p] == ' ') ++p;
        return p;
    }
    if (k < s.size() && s[k] == ' ') ++k;
    return k;
}

}  // namespace

ExtractResult from_rtf(std::string_view s) {
    ExtractResult r;
    std::string& out = r.text;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '{' || c == '}' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) break;
        char d = s[i + 1];
        if (d == '\\' || d == '{' || d == '}') {
            out += d;
            i += 2;
            continue;
        }
        size_t next = i;
        if (d == '\'') next = hex_run(s, i, out);
        else if (d == 'u') next = unicode_escape(s, i, out);
        i = next != i ? next : control_word(s, i, out);
    }
    r.ok = !out.empty();
    return r;
}
