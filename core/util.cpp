/*
 * Shared helpers for text, paths, files, time and file types. Path functions accept both '\' and
 * '/' as separators and build paths with '\'. File reads and writes, folder listing, the clock and
 * local-time conversion all go through the os layer, and failures come back as return values.
 * walk_files goes depth-first through a private recursive walk that shares one set of folder
 * identities per call.
 */
#include "core/util.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <set>

#include "core/ascii.h"
#include "core/os.h"
#include "qf_version.h"

std::string u8(const std::wstring& w) { return os::wide_to_utf8(w); }
std::wstring u16(const std::string& s) { return os::utf8_to_wide(s); }

void append_utf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // Four-byte forms cover U+10000 to U+10FFFF, the lead byte holding the top three bits:
        // U+1F600 gives F0 9F 98 80.
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

std::string lower_ascii(std::string s) {
    for (char& c : s) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) c = static_cast<char>(std::tolower(b));
    }
    return s;
}

namespace {

bool is_sep(wchar_t c) { return c == L'\\' || c == L'/'; }

// The last separator of either kind, so "C:\a/b.txt" splits before "b.txt".
size_t last_sep(const std::wstring& p) { return p.find_last_of(L"\\/"); }

}  // namespace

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
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, p - start));
        start = p + 1;
    }
}

std::wstring path_ext(const std::wstring& path) {
    size_t sep = last_sep(path);
    size_t dot = path.rfind(L'.');
    // A dot before the last separator belongs to a folder: "C:\v1.2\readme" has no extension, and
    // "Doc.TXT" gives "txt", lowercased in ASCII only.
    if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep)) return L"";
    std::wstring ext = path.substr(dot + 1);
    for (wchar_t& c : ext)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    return ext;
}

std::wstring path_parent(const std::wstring& path) {
    size_t sep = last_sep(path);
    if (sep == std::wstring::npos) return L"";
    // No separator gives an empty parent, which ends make_dirs' climb; a separator only at the
    // start gives the root "\", and "C:\a" gives "C:".
    if (sep == 0) return L"\\";
    return path.substr(0, sep);
}

std::wstring path_filename(const std::wstring& path) {
    size_t sep = last_sep(path);
    // A path ending in a separator has an empty file name.
    return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

std::wstring path_normalize(const std::wstring& path) {
    // At least three characters stay, so "C:\" keeps its backslash while "C:\docs\" becomes
    // "C:\docs".
    std::wstring p = path;
    for (wchar_t& c : p)
        if (c == L'/') c = L'\\';
    while (p.size() > 3 && is_sep(p.back())) p.pop_back();
    return p;
}

std::wstring path_join(const std::wstring& base, const std::wstring& rel) {
    // With one side empty the other is returned as given, its '/' not converted.
    if (base.empty()) return rel;
    if (rel.empty()) return base;
    std::wstring a = base;
    while (!a.empty() && is_sep(a.back())) a.pop_back();
    size_t i = 0;
    while (i < rel.size() && is_sep(rel[i])) ++i;
    std::wstring b = rel.substr(i);
    for (wchar_t& c : b)
        if (c == L'/') c = L'\\';
    // Exactly one backslash joins the parts: "C:\a\" and "/b/c" give "C:\a\b\c".
    return a + L"\\" + b;
}

std::string sanitize_rel_path(const std::string& rel) {
    std::string s;
    s.reserve(rel.size());
    for (char c : rel) {
        switch (c) {
            // Characters Windows forbids in file names become '_', and backslashes become '/' so
            // the split below sees one separator.
            case '"': case '*': case ':': case '<': case '>': case '?': case '|': s += '_'; break;
            case '\\': s += '/'; break;
            default: s += c;
        }
    }
    size_t i = 0;
    while (i < s.size() && s[i] == '/') ++i;
    std::string out;
    for (const std::string& piece : split(s.substr(i), '/')) {
        // Dropping empty, "." and ".." pieces leaves a relative path of plain names: "../a//./b:c"
        // gives "a/b_c".
        if (piece.empty() || piece == "." || piece == "..") continue;
        if (!out.empty()) out += '/';
        out += piece;
    }
    return out;
}

bool dir_exists(const std::wstring& path) {
    os::FileInfo fi = os::file_info(path);
    return fi.exists && fi.is_dir;
}

bool file_exists(const std::wstring& path) {
    os::FileInfo fi = os::file_info(path);
    return fi.exists && !fi.is_dir;
}

bool make_dirs(const std::wstring& path) {
    if (path.empty()) return false;
    if (dir_exists(path)) return true;
    std::wstring parent = path_parent(path);
    // The parent's own result is not checked; the create and recheck below decide. Comparing with
    // path stops the climb at "\", whose parent is itself.
    if (!parent.empty() && parent != path) make_dirs(parent);
    if (os::create_dir(path)) return true;
    // When creating fails but the folder now exists, for instance made meanwhile by another
    // caller, it still counts as made.
    return dir_exists(path);
}

bool read_file_bin(const std::wstring& path, std::vector<uint8_t>& out) {
    os::File f;
    uint64_t size = 0;
    // Sizes over kMaxReadFile, 200 MiB, are refused before any memory is taken.
    if (!f.open_read(path) || !f.size(size) || size > kMaxReadFile) return false;
    out.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < out.size()) {
        size_t want = out.size() - done;
        // Reads go in slices of at most 16 MiB; a read that fails or returns nothing before the
        // expected size clears out, so no partial content is returned.
        if (want > 16777216) want = 16777216;
        size_t got = 0;
        if (!f.read(out.data() + done, want, got) || got == 0) {
            out.clear();
            return false;
        }
        done += got;
    }
    return true;
}

bool write_file_bin(const std::wstring& path, const std::vector<uint8_t>& data) {
    os::File f;
    if (!f.create(path)) return false;
    // Empty data skips the write, so success then rests on create alone.
    return data.empty() || f.write(data.data(), data.size());
}

bool write_file_text(const std::wstring& path, const std::string& utf8) {
    // The three bytes are the UTF-8 byte order mark, written before the text.
    std::vector<uint8_t> v = {0xEF, 0xBB, 0xBF};
    v.insert(v.end(), utf8.begin(), utf8.end());
    return write_file_bin(path, v);
}

namespace {

using FolderIds = std::set<std::pair<uint64_t, uint64_t>>;

// depth counts folder levels: 1 lists only dir's own files, 0 or less lists nothing, and each
// folder entered costs one level.
void walk(const std::wstring& dir, std::vector<FoundFile>& out, int depth, FolderIds& entered) {
    if (depth <= 0) return;
    std::vector<os::DirEntry> entries;
    if (!os::list_dir(dir, entries)) return;
    // path_join's result, built with one allocation per file: a listed name
    // holds no '/'.
    std::wstring prefix = dir;
    while (!prefix.empty() && is_sep(prefix.back())) prefix.pop_back();
    prefix += L'\\';
    for (os::DirEntry& e : entries) {
        if (e.broken) continue;
        std::wstring full;
        full.reserve(prefix.size() + e.name.size());
        full.append(prefix).append(e.name);
        if (!e.is_dir) {
            // Files are kept whatever their flags; only folders are filtered.
            out.push_back({std::move(full), e.size, e.mtime});
        } else if (!e.hidden && !e.system && !e.link) {
            // A folder whose dev and ino are both 0 has no identity to compare and is entered; any
            // other identity already in the set is skipped, so two paths to one folder are walked
            // once.
            if ((e.dev || e.ino) && !entered.insert({e.dev, e.ino}).second) continue;
            walk(full, out, depth - 1, entered);
        }
    }
}

}  // namespace

void walk_files(const std::wstring& root, std::vector<FoundFile>& out, int depth) {
    // Each call starts with an empty set, so separate walks do not share what they entered.
    FolderIds entered;
    walk(root, out, depth, entered);
}

void list_files_recursive(const std::wstring& root, std::vector<std::wstring>& out, int depth) {
    std::vector<FoundFile> found;
    walk_files(root, found, depth);
    out.reserve(out.size() + found.size());
    // Paths are appended after what out already holds; sizes and times are dropped.
    for (FoundFile& f : found) out.push_back(std::move(f.path));
}

std::string format_time(int64_t t) {
    std::tm tm{};
    // When the time cannot be converted a fixed text is returned, not an error.
    if (!os::local_time(t, tm)) return "1970-01-01 08:00:00";
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string format_date(int64_t t) {
    std::tm tm{};
    if (!os::local_time(t, tm)) return "1970-01-01";
    char buf[32];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string now_stamp() { return format_time(os::now()); }

std::string today_str() { return format_date(os::now()); }

std::string stamp_compact() {
    std::tm tm{};
    // Year to second with one dash between date and time, so stamps of one zone sort as text in
    // time order.
    if (!os::local_time(os::now(), tm)) return "19700101-000000";
    char buf[64];
    snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

int64_t parse_date(const std::string& text) {
    std::string s = trim(text);
    // Eight characters is the shortest Y-M-D form with a four-digit year, as in "1970-1-1".
    if (s.size() < 8) return 0;
    int y = 0, m = 0, d = 0;
    if (sscanf(s.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return 0;
    // Checks are by range only: a day 31 passes for any month and goes on to make_local_time.
    if (y < 1970 || m < 1 || m > 12 || d < 1 || d > 31) return 0;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    // Noon, with daylight saving off, keeps the result inside the given day even if the local
    // clock is shifted by an hour.
    tm.tm_hour = 12;
    tm.tm_isdst = 0;
    int64_t t = os::make_local_time(tm);
    // A negative result gives 0, the same value as text that did not parse.
    return t < 0 ? 0 : t;
}

std::string format_size(uint64_t n) {
    char buf[64];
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
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// Matched exactly and case-sensitively, so callers pass a lowercase extension without its dot, as
// path_ext gives.
const char* const known[] = {
    "txt", "md", "markdown", "csv", "log", "json", "xml", "html", "htm", "css", "js", "ts",
    "c", "h", "cpp", "hpp", "cc", "cs", "java", "py", "rb", "go", "rs", "sql", "ini", "cfg",
    "conf", "yml", "yaml", "tex", "bib", "r", "m", "sh", "bat", "ps1", "srt", "lrc", "org", "rst",
    "vue", "jsx", "tsx", "php", "kt", "swift",
};

}  // namespace

bool is_text_ext(const std::string& ext) {
    for (const char* k : known)
        if (ext == k) return true;
    return false;
}

bool is_picture_ext(const std::string& ext) { return ext == "jpg" || ext == "jpeg" || ext == "png"; }

bool is_indexable_ext(const std::string& ext) {
    // Office, e-book and PDF formats are indexable beside text and pictures.
    static const char* const office[] = {"docx", "pptx", "xlsx", "epub", "pdf", "doc", "ppt", "xls",
                                         "rtf",  "odt",  "ods",  "odp",  "wps", "et",  "dps"};
    if (is_text_ext(ext) || is_picture_ext(ext)) return true;
    for (const char* k : office)
        if (ext == k) return true;
    return false;
}

const char* app_version() { return QF_VERSION; }

std::wstring app_data_dir() {
    std::wstring exe = os::exe_dir();
    // Only the existence of portable.txt matters; its content is not read.
    if (!exe.empty() && os::file_info(path_join(exe, L"portable.txt")).exists)
        return path_join(exe, L"data");
    std::wstring base = os::user_data_dir();
    // Fallback base when the os layer finds no user data folder.
    if (base.empty()) base = L"C:\\";
    return path_join(base, L"Quillfolio");
}

int wcsnicmp_ascii(const std::wstring& a, const std::wstring& b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Missing characters read as 0, which ends the compare with 0 when both strings end
        // together within n.
        wchar_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x + 32);
        if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y + 32);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}
