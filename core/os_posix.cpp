// POSIX implementation of the OS layer. Wide strings hold UTF-32 here.
#include "core/os.h"
#include "core/paths.h"
#include "core/utf.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace os {

namespace {

// The system sees '/' where the portable code wrote '\'.
std::string sys_path(const std::wstring& path) {
    std::string s = wide_to_utf8(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Decodes one UTF-8 sequence at s[i]; returns false for an ill-formed one
// (overlong, surrogate, beyond U+10FFFF, truncated). n receives its length,
// or the number of bytes to skip as one replacement character.
bool decode_utf8(const std::string& s, size_t i, uint32_t& cp, size_t& n) {
    // n is 1 for ASCII and for a rejected lead byte, so a bad byte becomes one replacement
    // character and decoding moves on by one.
    unsigned char c = static_cast<unsigned char>(s[i]);
    n = 1;
    if (c < 0x80) {
        cp = c;
        return true;
    }
    size_t len;
    uint32_t min;
    // Lead bytes C0, C1 and F5 to FF fall to the else branch, since they can only begin overlong
    // or out-of-range sequences.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return false;
    }
    for (size_t k = 1; k < len; ++k) {
        // Example: bytes E2 82 at the end of the string set n to 2 after the first continuation
        // byte, then fail here, so both bytes are skipped as one replacement.
        if (i + k >= s.size()) return false;
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (d & 0x3F);
        n = k + 1;
        // Stop early where the lead byte already rules the sequence out.
        if (k == 1 && ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) ||
                       (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))) {
            // n goes back to 1 so only the lead byte is skipped, and the byte after it is examined
            // again as the next start.
            n = 1;
            return false;
        }
    }
    n = len;
    // n is the full length here, so a well-formed but disallowed value is skipped whole.
    return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Code pages outside this list get no converter, and decode_codepage then fails for them.
const char* iconv_name(unsigned cp) {
    switch (cp) {
        case 936: return "GBK";
        case 950: return "BIG5";
        case 1252: return "CP1252";
        case 65001: return "UTF-8";
        default: return nullptr;
    }
}

// One converter per code page and thread, reset before each use: opening one
// costs far more than converting a few bytes, and RTF text comes a byte or
// two at a time. Null when iconv lacks the code page.
iconv_t converter(unsigned cp) {
    // The destructor runs at thread exit and closes each descriptor that opened. Failed opens stay
    // cached as (iconv_t)-1, so a missing code page is looked up only once per thread.
    struct Cache {
        std::map<unsigned, iconv_t> cds;
        ~Cache() {
            for (auto& kv : cds)
                if (kv.second != reinterpret_cast<iconv_t>(-1)) iconv_close(kv.second);
        }
    };
    thread_local Cache cache;
    auto it = cache.cds.find(cp);
    if (it == cache.cds.end()) {
        const char* name = iconv_name(cp);
        it = cache.cds.emplace(cp, name ? iconv_open("UTF-32LE", name) : reinterpret_cast<iconv_t>(-1)).first;
    }
    if (it->second == reinterpret_cast<iconv_t>(-1)) return nullptr;
    // Calling iconv with null buffers returns the descriptor to its initial state, dropping any
    // shift state left by the previous use.
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
}

}  // namespace

// An empty path or a failed stat returns fi as default-constructed. Hidden follows the dot-name
// rule: "/home/u/.cache" is hidden, while "." and ".." are not. Folders report size 0.
FileInfo file_info(const std::wstring& path) {
    FileInfo fi;
    struct stat st;
    if (path.empty() || stat(sys_path(path).c_str(), &st) != 0) return fi;
    fi.exists = true;
    fi.is_dir = S_ISDIR(st.st_mode);
    std::wstring name = path_filename(path);
    fi.hidden = !name.empty() && name[0] == L'.' && name != L"." && name != L"..";
    fi.size = fi.is_dir ? 0 : static_cast<uint64_t>(st.st_size);
    fi.mtime = static_cast<int64_t>(st.st_mtime);
    return fi;
}

// Appends to out without clearing it. Each entry is first stat'ed without following links, so a
// symbolic link is detected, then again through the link to describe its target. A failed stat
// marks the entry broken with no type. Folders carry dev and ino, and other readable entries carry
// size and mtime.
bool list_dir(const std::wstring& dir, std::vector<DirEntry>& out) {
    DIR* d = opendir(sys_path(dir).c_str());
    if (!d) return false;
    // fstatat works relative to the open directory, so no full path is built per entry.
    const int fd = dirfd(d);
    while (dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        DirEntry de;
        de.name = utf8_to_wide(name);
        de.hidden = name[0] == '.';
        struct stat st;
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            st.st_mode = 0;
        } else if (S_ISLNK(st.st_mode)) {
            de.link = true;
            if (fstatat(fd, name, &st, 0) != 0) st.st_mode = 0;  // a dangling link: a file that cannot be read
        }
        de.broken = st.st_mode == 0;
        de.is_dir = S_ISDIR(st.st_mode);
        if (de.is_dir) {
            de.dev = static_cast<uint64_t>(st.st_dev);
            de.ino = static_cast<uint64_t>(st.st_ino);
        } else if (st.st_mode != 0) {
            de.size = static_cast<uint64_t>(st.st_size);
            de.mtime = static_cast<int64_t>(st.st_mtime);
        }
        out.push_back(std::move(de));
    }
    closedir(d);
    return true;
}

// The mode 0777 is reduced by the process umask. An existing path makes mkdir fail.
bool create_dir(const std::wstring& path) { return mkdir(sys_path(path).c_str(), 0777) == 0; }

// Uses a 1 MiB buffer and no sink, and the FileInfo result is dropped.
bool copy_file_new(const std::wstring& src, const std::wstring& dst) {
    std::vector<uint8_t> buf(1 << 20);
    FileInfo copied;
    return copy_file_new(src, dst, buf, nullptr, nullptr, copied);
}

// unlink does not remove folders.
bool delete_file(const std::wstring& path) { return unlink(sys_path(path).c_str()) == 0; }

// There is no hidden attribute to set here, because file_info and list_dir take hiddenness from a
// leading dot, so this always reports failure.
bool set_hidden(const std::wstring&) { return false; }

File::~File() { close(); }

bool File::open_read(const std::wstring& path) {
    close();
    // O_CLOEXEC keeps the descriptor out of programs started through exec.
    fd_ = open(sys_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st;
    // Windows refuses to open a folder as a file; so does this.
    if (fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        close();
        return false;
    }
    return true;
}

bool File::create(const std::wstring& path) {
    close();
    // O_TRUNC empties an existing file, and the mode 0666 is reduced by the umask.
    fd_ = open(sys_path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
}

bool File::create_new(const std::wstring& path, bool* taken) {
    close();
    fd_ = open(sys_path(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // errno is read straight after open, before another call can change it. Other failures, such
    // as a missing folder or a denied permission, leave taken false.
    if (taken) *taken = fd_ < 0 && errno == EEXIST;
    return fd_ >= 0;
}

bool File::is_open() const { return fd_ >= 0; }

bool File::size(uint64_t& out) const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
    out = static_cast<uint64_t>(st.st_size);
    return true;
}

// Makes one read call, so got may be less than n, and got is 0 only at end of file or when n is 0.
// An EINTR interruption is retried.
bool File::read(void* buf, size_t n, size_t& got) {
    got = 0;
    if (fd_ < 0) return false;
    for (;;) {
        ssize_t r = ::read(fd_, buf, n);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        got = static_cast<size_t>(r);
        return true;
    }
}

// pread reads at an absolute offset and leaves the file position alone. The loop continues until n
// bytes arrive or the file ends, and a short got with true means the file ended.
bool File::read_at(uint64_t offset, void* buf, size_t n, size_t& got) {
    got = 0;
    if (fd_ < 0) return false;
    char* p = static_cast<char*>(buf);
    while (got < n) {
        ssize_t r = ::pread(fd_, p + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool File::write(const void* buf, size_t n) {
    if (fd_ < 0) return false;
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        // A zero-byte write would never advance, so it counts as failure too.
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool File::seek(uint64_t offset) {
    return fd_ >= 0 && lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

// Copies the source's access and write times onto this file and returns the source's last-write
// time in whole seconds. Nanoseconds are copied but not returned.
bool File::take_time(const File& src, int64_t& mtime) {
    struct stat st;
    if (fd_ < 0 || src.fd_ < 0 || fstat(src.fd_, &st) != 0) return false;
    // The access time goes along too: only the last-write time counts here.
    struct timespec ts[2] = {st.st_atim, st.st_mtim};
    if (futimens(fd_, ts) != 0) return false;
    mtime = static_cast<int64_t>(st.st_mtime);
    return true;
}

bool File::close() {
    // fd_ becomes -1 even when close fails, so the destructor never closes the descriptor twice.
    // Closing an unopened File succeeds.
    const bool ok = fd_ < 0 || ::close(fd_) == 0;
    fd_ = -1;
    return ok;
}

// Each wchar_t holds one code point. Values past U+10FFFF or in the surrogate range become U+FFFD.
std::string wide_to_utf8(const std::wstring& w) {
    std::string out;
    out.reserve(w.size());
    for (wchar_t wc : w) {
        uint32_t cp = static_cast<uint32_t>(wc);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        append_utf8(out, cp);
    }
    return out;
}

// Never fails: each ill-formed sequence becomes one U+FFFD, and decoding resumes after the bytes
// decode_utf8 reports in n.
std::wstring utf8_to_wide(const std::string& s) {
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        uint32_t cp;
        size_t n;
        if (!decode_utf8(s, i, cp, n)) cp = 0xFFFD;
        out += static_cast<wchar_t>(cp);
        i += n;
    }
    return out;
}

// Unlike utf8_to_wide, both branches reject the whole input at the first ill-formed or
// unconvertible sequence and leave out unchanged.
bool decode_codepage(unsigned cp, const char* data, size_t len, std::wstring& out) {
    if (cp == 65001) {
        std::string s(data, len);
        std::wstring w;
        for (size_t i = 0; i < s.size();) {
            uint32_t c;
            size_t n;
            if (!decode_utf8(s, i, c, n)) return false;
            w += static_cast<wchar_t>(c);
            i += n;
        }
        out = std::move(w);
        return true;
    }
    iconv_t cd = converter(cp);
    if (!cd) return false;
    // No code page gives more than one character per byte: the result is
    // written in place, four bytes per character, and read back in order.
    static_assert(sizeof(wchar_t) == 4, "POSIX wide characters are UTF-32");
    std::wstring w(len + 1, L'\0');
    char* in = const_cast<char*>(data);
    size_t in_left = len;
    char* o = reinterpret_cast<char*>(w.data());
    size_t out_left = w.size() * 4;
    size_t r = iconv(cd, &in, &in_left, &o, &out_left);
    if (r == static_cast<size_t>(-1) || in_left != 0) return false;
    size_t count = (w.size() * 4 - out_left) / 4;
    // iconv wrote little-endian UTF-32, so each character is rebuilt from its bytes in host order.
    // On a little-endian host the value stays as it was.
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(w.data() + i);
        w[i] = static_cast<wchar_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    }
    w.resize(count);
    out = std::move(w);
    return true;
}

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

bool local_time(int64_t t, std::tm& out) {
    time_t tt = static_cast<time_t>(t);
    return localtime_r(&tt, &out) != nullptr;
}

// mktime normalises out-of-range fields of tm and writes them back, which is why tm is not const.
int64_t make_local_time(std::tm& tm) { return static_cast<int64_t>(mktime(&tm)); }

// XDG_DATA_HOME wins over HOME, and an empty variable counts as unset. With neither set, the
// result is empty.
std::wstring user_data_dir() {
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return utf8_to_wide(xdg);
    const char* home = getenv("HOME");
    if (home && *home) return utf8_to_wide(std::string(home) + "/.local/share");
    return L"";
}

// readlink adds no terminator and reports at most the buffer size, so a result that fills the
// buffer may be cut short and is rejected. The folder is everything before the last '/', so
// "/opt/app/bin/tool" gives "/opt/app/bin".
std::wstring exe_dir() {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return L"";
    buf.resize(static_cast<size_t>(n));
    size_t cut = buf.rfind('/');
    return cut == std::string::npos ? L"" : utf8_to_wide(buf.substr(0, cut));
}

void console_utf8() {}

// isatty returns 1 only for a terminal, so a redirected stderr gives false.
bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

// Linux keeps a nice value per thread, addressed by its thread id. An
// unprivileged thread may raise its own only, so it is never lowered below
// the value it has (which would fail anyway).
bool lower_thread_priority() {
#ifdef __linux__
    constexpr int kBackgroundNice = 10;
    const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
    // getpriority can legitimately return -1, so errno, cleared first, is the only failure signal.
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, tid);
    if (errno != 0) return false;
    // A thread already at nice 10 or above is left alone. Otherwise it is set to exactly 10.
    return now >= kBackgroundNice || setpriority(PRIO_PROCESS, tid, kBackgroundNice) == 0;
#else
    return false;
#endif
}

// Relative paths are prefixed with the working directory, and both separators are accepted.
// Example: "/a/./b/../c" gives "/a/c". A failed getcwd returns the input unchanged.
std::wstring full_path(const std::wstring& path) {
    if (path.empty()) return path;
    std::wstring p = path;
    if (p[0] != L'/' && p[0] != L'\\') {
        std::string cwd(4096, '\0');
        if (!getcwd(cwd.data(), cwd.size())) return path;
        cwd.resize(strlen(cwd.c_str()));
        p = utf8_to_wide(cwd) + L"/" + p;
    }
    // "." and ".." resolved by name, as GetFullPathNameW does.
    std::vector<std::wstring> parts;
    size_t i = 0;
    // The loop runs once past the last separator so the final part is taken. A trailing or doubled
    // separator yields an empty part, which is skipped.
    while (i <= p.size()) {
        size_t j = p.find_first_of(L"/\\", i);
        if (j == std::wstring::npos) j = p.size();
        std::wstring part = p.substr(i, j - i);
        if (part == L"..") {
            // ".." at the root has nothing to pop and is dropped.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::wstring out;
    for (const std::wstring& part : parts) out += L"/" + part;
    // When every part is popped, as in "/..", the root remains.
    return out.empty() ? L"/" : out;
}

std::wstring native_path(const std::wstring& path) {
    std::wstring p = path;
    for (wchar_t& c : p)
        if (c == L'\\') c = L'/';
    return p;
}

}  // namespace os
