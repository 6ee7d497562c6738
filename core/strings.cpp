/*
 * Standalone string helpers with no shared state: in-place replacement, ASCII lowercasing,
 * trimming of narrow and wide text, splitting on one character, size and HTML texts, and a bounded
 * case-insensitive compare of wide strings.
 */
#include "core/strings.h"

#include <cctype>
#include <cstdio>

#include "core/ascii.h"

void replace_all(std::string& s, const std::string& from, const std::string& to) {
    // An empty pattern would match at every position, so the loop below would never end.
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Scanning resumes after the inserted text, so a replacement that contains the pattern is
        // not replaced again: "a" to "aa" in "a" gives "aa".
        pos += to.size();
    }
}

std::string lower_ascii(std::string s) {
    for (char& c : s) {
        unsigned char b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are left alone, so UTF-8 sequences pass through unchanged.
        if (b < 0x80) c = static_cast<char>(std::tolower(b));
    }
    return s;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    // Trailing ideographic spaces (U+3000) go too; leading ones stay.
    while (e - b > 2 && s.compare(e - 3, 3, "\xE3\x80\x80") == 0) e -= 3;
    return s.substr(b, e - b);
}

std::wstring trim_w(const std::wstring& s) {
    auto white = [](wchar_t c) {
        // Tab, LF, CR, space, no-break space and ideographic space; unlike trim, U+3000 is removed
        // at both ends.
        return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == 0xA0 || c == 0x3000;
    };
    size_t b = 0, e = s.size();
    while (b < e && white(s[b])) ++b;
    while (e > b && white(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        if (p == std::string::npos) {
            // Every separator ends a piece, so "a,,b," gives "a", "", "b", "" and an empty string
            // gives one empty piece.
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, p - start));
        start = p + 1;
    }
}

std::string format_size(uint64_t n) {
    char buf[64];
    // Binary units, tested largest first: 1023 gives "1023 B", 1536 gives "1.5 KB".
    if (n >= 1073741824ULL)
        snprintf(buf, sizeof buf, "%.2f GB", static_cast<double>(n) / 1073741824.0);
    else if (n >= 1048576ULL)
        snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(n) / 1048576.0);
    else if (n < 1024)
        snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(n));
    else
        snprintf(buf, sizeof buf, "%.1f KB", static_cast<double>(n) / 1024.0);
    return buf;
}

std::string escape_html(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // Only '<', '>' and '&' are escaped; quotes pass unchanged.
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            default: out += c;
        }
    }
    return out;
}

int wcsnicmp_ascii(const std::wstring& a, const std::wstring& b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Past its end a string reads as 0, so with n 3 "ab" against "ABc" gives -1, and two
        // strings ending together give 0.
        wchar_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x + 32);
        if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y + 32);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}
