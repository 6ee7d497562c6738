// The one layer between the portable core and the operating system.
// os_win.cpp implements it with Win32, os_posix.cpp with POSIX and iconv.
// Paths are wide strings with '\' or '/' separators; on POSIX '\' becomes '/'
// where a path reaches the system, and wide strings hold UTF-32 code points.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace os {

struct FileInfo {
    bool exists = false;
    bool is_dir = false;
    bool hidden = false;   // POSIX: the name starts with '.'
    bool system = false;   // never set on POSIX
    uint64_t size = 0;
    int64_t mtime = 0;     // last write, seconds since 1970-01-01 UTC
};

// GetFileAttributesExW; exists is false when the query fails.
FileInfo file_info(const std::wstring& path);

struct DirEntry {
    std::wstring name;
    bool is_dir = false;
    bool hidden = false;
    bool system = false;
    // A symbolic link, junction or mount point: a folder walk does not enter it.
    bool link = false;
    // Its details could not be read (a dangling link).
    bool broken = false;
    // Of a file (a link's target): what the listing gave, so that a walk
    // needs no second query per file.
    uint64_t size = 0;
    int64_t mtime = 0;
    // A folder's identity (device and inode); both 0 where unknown (Windows).
    uint64_t dev = 0, ino = 0;
};

// FindFirstFileW/FindNextFileW over one directory, "." and ".." left out,
// in the order the file system gives. False when the directory cannot be read.
// On POSIX one lstat per entry (a stat more for a link).
bool list_dir(const std::wstring& dir, std::vector<DirEntry>& out);

bool create_dir(const std::wstring& path);                  // one level, CreateDirectoryW
bool copy_file_new(const std::wstring& src, const std::wstring& dst);  // never overwrites
// The same copy chunk by chunk through the caller's buffer (kept from file to
// file), each chunk handed to sink (when given) on the way, so that a caller
// who needs the bytes, for a digest, reads the file once. copied gets the
// new file's size and last-write time (the source's). A failed copy leaves no
// file; taken (when given) tells whether dst was refused for being there
// already, so that a caller can try another name without asking first.
// Shared by both systems (os_copy.cpp) over File.
using CopySink = void (*)(void* ctx, const void* data, size_t n);
bool copy_file_new(const std::wstring& src, const std::wstring& dst, std::vector<uint8_t>& buf, CopySink sink,
                   void* ctx, FileInfo& copied, bool* taken = nullptr);
bool delete_file(const std::wstring& path);
// Marks a file or folder hidden; on POSIX only a leading '.' hides, so false.
bool set_hidden(const std::wstring& path);

// An open file. Read handles share reading only (FILE_SHARE_READ); write
// handles are created or truncated and not shared.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool open_read(const std::wstring& path);
    bool create(const std::wstring& path);
    // Creates a file that is not there yet (CREATE_NEW, O_EXCL); taken (when
    // given) is set when the name is already used by a file or folder.
    bool create_new(const std::wstring& path, bool* taken = nullptr);
    bool is_open() const;
    bool size(uint64_t& out) const;
    // Reads up to n bytes; got is 0 at the end of the file. False on an error.
    bool read(void* buf, size_t n, size_t& got);
    // Reads up to n bytes at `offset` (pread, ReadFile with an offset): fewer
    // only at the end of the file. False on an error.
    bool read_at(uint64_t offset, void* buf, size_t n, size_t& got);
    // Writes all n bytes; false when fewer were written.
    bool write(const void* buf, size_t n);
    bool seek(uint64_t offset);
    // Gives this (written) file the last-write time of src, as CopyFileW
    // does; mtime gets that time in seconds since 1970.
    bool take_time(const File& src, int64_t& mtime);
    // False when the file was open and closing it failed (writes that could
    // not be completed).
    bool close();

private:
#ifdef _WIN32
    void* h_ = reinterpret_cast<void*>(-1);
#else
    int fd_ = -1;
#endif
};

// UTF-8 <-> wide. Invalid UTF-8 becomes U+FFFD, unpaired surrogates too.
std::string wide_to_utf8(const std::wstring& w);
std::wstring utf8_to_wide(const std::string& s);

// Decodes bytes of Windows code page 936, 950 or 1252 (or 65001); false on
// any byte sequence the code page does not define (MB_ERR_INVALID_CHARS).
bool decode_codepage(unsigned cp, const char* data, size_t len, std::wstring& out);

int64_t now();                                  // _time64
bool local_time(int64_t t, std::tm& out);       // _localtime64_s
int64_t make_local_time(std::tm& tm);           // _mktime64; -1 on failure

// The per-user data folder: %APPDATA% on Windows, $XDG_DATA_HOME or
// ~/.local/share on POSIX. Empty when it cannot be found.
std::wstring user_data_dir();
// The folder of the running program (GetModuleFileNameW, /proc/self/exe); empty
// when it cannot be found.
std::wstring exe_dir();

// For console programs: stdout and stderr carry UTF-8 bytes unchanged (on
// Windows the console code pages become UTF-8 and the streams binary).
void console_utf8();
// True when stderr is a terminal (a console on Windows), not a file or pipe.
bool stderr_is_terminal();
// Lowers the calling thread's priority below the window's, for long work in
// the background (text recognition); it stays so until the thread ends.
bool lower_thread_priority();
// A path given relative to the current directory made absolute (GetFullPathNameW).
std::wstring full_path(const std::wstring& path);
// A path written as this system's users write it: '/' separators on POSIX.
std::wstring native_path(const std::wstring& path);

}  // namespace os
