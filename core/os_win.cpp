// Win32 implementation of the OS layer.
#include "core/os.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

namespace os {

namespace {

// Integer division drops the sub-second ticks, so the result is whole seconds like st_mtime.
int64_t filetime_to_unix(const FILETIME& ft) {
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // 100-ns ticks since 1601-01-01 to seconds since 1970-01-01.
    return static_cast<int64_t>(u.QuadPart / 10000000ULL) - 11644473600LL;
}

}  // namespace

// GetFileAttributesExW reads attributes without opening the file. The 64-bit size is assembled
// from its two 32-bit halves, and folders report 0.
FileInfo file_info(const std::wstring& path) {
    FileInfo fi;
    WIN32_FILE_ATTRIBUTE_DATA fa;
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &fa)) return fi;
    fi.exists = true;
    fi.is_dir = (fa.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    fi.hidden = (fa.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    fi.system = (fa.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    fi.size = fi.is_dir ? 0 : (static_cast<uint64_t>(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow;
    fi.mtime = filetime_to_unix(fa.ftLastWriteTime);
    return fi;
}

// Appends to out without clearing it. Unlike the POSIX version, entries never get broken, dev or
// ino set, and links are marked but not followed.
bool list_dir(const std::wstring& dir, std::vector<DirEntry>& out) {
    std::wstring pattern = dir + L"\\*";
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        std::wstring name = fd.cFileName;
        // continue in a do-while jumps to the FindNextFileW condition, so skipping "." and ".."
        // still advances the search.
        if (name == L"." || name == L"..") continue;
        DirEntry de;
        de.name = name;
        de.is_dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        de.hidden = (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        de.system = (fd.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
        // Symbolic links and junctions carry a name-surrogate reparse tag;
        // cloud placeholders (OneDrive) are reparse points too but hold the real folder.
        de.link = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (fd.dwReserved0 & 0x20000000) != 0;
        if (!de.is_dir) {
            de.size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
            de.mtime = filetime_to_unix(fd.ftLastWriteTime);
        }
        out.push_back(std::move(de));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return true;
}

// Uses default security, and an existing path makes the call fail.
bool create_dir(const std::wstring& path) { return CreateDirectoryW(path.c_str(), nullptr) != 0; }

// With fail-if-exists set, CopyFileW refuses an existing dst. Unlike the buffered overload, it
// gives no chunks, count or taken flag.
bool copy_file_new(const std::wstring& src, const std::wstring& dst) {
    return CopyFileW(src.c_str(), dst.c_str(), TRUE) != 0;
}

bool delete_file(const std::wstring& path) { return DeleteFileW(path.c_str()) != 0; }

// Reads the current attributes first so that setting hidden keeps the others.
bool set_hidden(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(path.c_str(), a | FILE_ATTRIBUTE_HIDDEN) != 0;
}

File::~File() { close(); }

bool File::open_read(const std::wstring& path) {
    close();
    // FILE_SHARE_READ lets other readers open the file meanwhile but refuses writers and deleters.
    h_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
    return is_open();
}

bool File::create(const std::wstring& path) {
    close();
    // CREATE_ALWAYS truncates an existing file. A sharing mode of 0 keeps every other opener out
    // until close.
    h_ = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
    return is_open();
}

bool File::create_new(const std::wstring& path, bool* taken) {
    close();
    h_ = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A folder of that name makes CreateFileW answer "access denied", not "exists".
    if (taken) *taken = !is_open() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    return is_open();
}

bool File::is_open() const { return h_ != INVALID_HANDLE_VALUE; }

bool File::size(uint64_t& out) const {
    LARGE_INTEGER li;
    if (!is_open() || !GetFileSizeEx(h_, &li)) return false;
    out = static_cast<uint64_t>(li.QuadPart);
    return true;
}

// One ReadFile whose request is capped at 0x40000000 so it fits the DWORD length. got below n is
// normal, and 0 means end of file.
bool File::read(void* buf, size_t n, size_t& got) {
    got = 0;
    if (!is_open()) return false;
    DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD r = 0;
    if (!ReadFile(h_, buf, want, &r, nullptr)) return false;
    got = r;
    return true;
}

// The OVERLAPPED offset sets where each ReadFile starts, so successive spans follow pos. Reading
// past the end stops either with r == 0 or with ERROR_HANDLE_EOF, and both return true with the
// bytes read so far.
bool File::read_at(uint64_t offset, void* buf, size_t n, size_t& got) {
    got = 0;
    if (!is_open()) return false;
    char* p = static_cast<char*>(buf);
    while (got < n) {
        const size_t left = n - got;
        DWORD want = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        OVERLAPPED at{};
        const uint64_t pos = offset + got;
        at.Offset = static_cast<DWORD>(pos);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        DWORD r = 0;
        if (!ReadFile(h_, p + got, want, &r, &at)) return GetLastError() == ERROR_HANDLE_EOF;
        if (r == 0) break;
        got += r;
    }
    return true;
}

bool File::write(const void* buf, size_t n) {
    if (!is_open()) return false;
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
        DWORD w = 0;
        // A write shorter than requested counts as failure rather than being retried.
        if (!WriteFile(h_, p, want, &w, nullptr) || w != want) return false;
        p += w;
        n -= w;
    }
    return true;
}

bool File::seek(uint64_t offset) {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(offset);
    return is_open() && SetFilePointerEx(h_, li, nullptr, FILE_BEGIN) != 0;
}

// Only the last-write time is copied; the null arguments leave creation and access times as they
// are.
bool File::take_time(const File& src, int64_t& mtime) {
    FILETIME written;
    if (!is_open() || !src.is_open() || !GetFileTime(src.h_, nullptr, nullptr, &written) ||
        !SetFileTime(h_, nullptr, nullptr, &written))
        return false;
    mtime = filetime_to_unix(written);
    return true;
}

bool File::close() {
    // h_ is reset even when CloseHandle fails, so the destructor never closes it twice.
    const bool ok = !is_open() || CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
}

// Two passes: the first call measures the UTF-8 length, and the second fills a string of exactly
// that size. A failed measurement gives an empty string.
std::string wide_to_utf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring utf8_to_wide(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// MB_ERR_INVALID_CHARS makes bytes invalid in cp fail the call instead of being replaced, leaving
// out unchanged. Lengths above the int range are refused because the API takes an int. Empty input
// returns early with an empty out.
bool decode_codepage(unsigned cp, const char* data, size_t len, std::wstring& out) {
    if (len == 0) {
        out.clear();
        return true;
    }
    if (len > 0x7FFFFFFF) return false;
    int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, data, static_cast<int>(len), nullptr, 0);
    if (n <= 0) return false;
    std::wstring w(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, data, static_cast<int>(len), w.data(), n) <= 0)
        return false;
    out = std::move(w);
    return true;
}

int64_t now() { return static_cast<int64_t>(_time64(nullptr)); }

bool local_time(int64_t t, std::tm& out) {
    __time64_t tt = t;
    return _localtime64_s(&out, &tt) == 0;
}

int64_t make_local_time(std::tm& tm) { return static_cast<int64_t>(_mktime64(&tm)); }

std::wstring user_data_dir() {
    std::wstring buf(515, L'\0');
    DWORD n = ExpandEnvironmentStringsW(L"%APPDATA%", buf.data(), static_cast<DWORD>(buf.size()));
    if (n > buf.size()) {
        buf.assign(n, L'\0');
        n = ExpandEnvironmentStringsW(L"%APPDATA%", buf.data(), static_cast<DWORD>(buf.size()));
    }
    if (n == 0 || n > buf.size()) return L"";
    buf.resize(n - 1);
    // An unset variable comes back unexpanded.
    if (buf == L"%APPDATA%") return L"";
    return buf;
}

// GetModuleFileNameW returns the full buffer length when it truncates, so the buffer doubles from
// MAX_PATH until the path fits, giving up at 32768. Both separators count when the file name is
// cut off.
std::wstring exe_dir() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return L"";
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        if (buf.size() >= 32768) return L"";
        buf.resize(buf.size() * 2);
    }
    size_t cut = buf.find_last_of(L"\\/");
    return cut == std::wstring::npos ? L"" : buf.substr(0, cut);
}

void console_utf8() {
    // Being static, this reads the console's code page on the first call only. 0 is the failure
    // value, and then nothing is switched.
    static const UINT old_out = GetConsoleOutputCP();
    if (old_out != 0 && old_out != CP_UTF8) {
        SetConsoleOutputCP(CP_UTF8);
        // The console keeps its code page after the process: give the old one back.
        std::atexit([] { SetConsoleOutputCP(old_out); });
    }
    // Binary mode stops the CRT from turning "\n" into "\r\n" on output.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// The lowest priority of the normal class: the thread gets a core only when
// the window's thread and the user's other programs leave one free.
bool lower_thread_priority() { return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST) != 0; }

// GetConsoleMode fails for a handle redirected to a file or pipe, so success means stderr is a
// console.
bool stderr_is_terminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// The first call returns the size needed including the terminator, and the second returns the
// length without it. n >= size means the result did not fit, and the input comes back unchanged,
// as on any failure.
std::wstring full_path(const std::wstring& path) {
    if (path.empty()) return path;
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
    if (n == 0 || n >= out.size()) return path;
    out.resize(n);
    return out;
}

// Windows takes paths as the portable code writes them.
std::wstring native_path(const std::wstring& path) { return path; }

}  // namespace os
