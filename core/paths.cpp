/*
 * Pure string operations on paths that accept both '\' and '/' as separators and never touch the
 * file system. They take extension, parent and file name, normalise to backslashes, join two
 * parts, and turn an outside relative path into a forward-slash path with reserved characters
 * replaced and no empty, "." or ".." pieces.
 */
#include "core/paths.h"

#include "core/strings.h"

namespace {

bool is_sep(wchar_t c) { return c == L'\\' || c == L'/'; }

size_t last_sep(const std::wstring& p) { return p.find_last_of(L"\\/"); }

}  // namespace

// Lower-cases ASCII only. A dot before the last separator belongs to a folder: "C:\v1.2\README"
// gives "", and "a.TXT" gives "txt".
std::wstring path_ext(const std::wstring& path) {
    size_t sep = last_sep(path);
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep)) return L"";
    std::wstring ext = path.substr(dot + 1);
    for (wchar_t& c : ext)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    return ext;
}

std::wstring path_parent(const std::wstring& path) {
    size_t sep = last_sep(path);
    if (sep == std::wstring::npos) return L"";
    // A path like "/x" gives "\", always with a backslash.
    if (sep == 0) return L"\\";
    return path.substr(0, sep);
}

std::wstring path_filename(const std::wstring& path) {
    size_t sep = last_sep(path);
    return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

// Trailing separators are removed only while more than three characters remain, so "C:\" stays a
// root while "C:\dir\" becomes "C:\dir".
std::wstring path_normalize(const std::wstring& path) {
    std::wstring p = path;
    for (wchar_t& c : p)
        if (c == L'/') c = L'\\';
    while (p.size() > 3 && is_sep(p.back())) p.pop_back();
    return p;
}

// Only rel's slashes become backslashes; base keeps its own. Example: "C:\a\" and "/b/c" give
// "C:\a\b\c".
std::wstring path_join(const std::wstring& base, const std::wstring& rel) {
    if (base.empty()) return rel;
    if (rel.empty()) return base;
    std::wstring a = base;
    while (!a.empty() && is_sep(a.back())) a.pop_back();
    size_t i = 0;
    while (i < rel.size() && is_sep(rel[i])) ++i;
    std::wstring b = rel.substr(i);
    for (wchar_t& c : b)
        if (c == L'/') c = L'\\';
    return a + L"\\" + b;
}

// Example: "../a:b//c" becomes "a_b/c".
std::string sanitize_rel_path(const std::string& rel) {
    std::string s;
    s.reserve(rel.size());
    for (char c : rel) {
        switch (c) {
            case '"': case '*': case ':': case '<': case '>': case '?': case '|': s += '_'; break;
            case '\\': s += '/'; break;
            default: s += c;
        }
    }
    size_t i = 0;
    while (i < s.size() && s[i] == '/') ++i;
    std::string out;
    for (const std::string& piece : split(s.substr(i), '/')) {
        if (piece.empty() || piece == "." || piece == "..") continue;
        if (!out.empty()) out += '/';
        out += piece;
    }
    return out;
}
