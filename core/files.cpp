/*
 * Builds folder creation, whole-file reading and writing, and a depth-limited folder walk on top
 * of os::File, os::file_info and os::list_dir. The walk carries one set of (device, inode) pairs
 * through its whole recursion, so a folder reached by two paths is entered once.
 */
#include "core/files.h"

#include <set>
#include <utility>

#include "core/os.h"
#include "core/paths.h"

namespace {

bool is_sep(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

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
    // Parents are made first and their result ignored; the final dir_exists check decides.
    if (!parent.empty() && parent != path) make_dirs(parent);
    if (os::create_dir(path)) return true;
    // If creation fails but the folder exists now, for example made by another process in between,
    // that still counts as success.
    return dir_exists(path);
}

bool read_file_bin(const std::wstring& path, std::vector<uint8_t>& out) {
    os::File f;
    uint64_t size = 0;
    // A file larger than kMaxReadFile is refused before anything is allocated.
    if (!f.open_read(path) || !f.size(size) || size > kMaxReadFile) return false;
    out.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < out.size()) {
        size_t want = out.size() - done;
        // Each read asks for at most 16777216 bytes (16 MiB), so one huge request never goes to
        // the OS.
        if (want > 16777216) want = 16777216;
        size_t got = 0;
        // A read of 0 bytes before the expected size, as when the file shrank, fails the whole
        // read and leaves out empty instead of holding part of a file.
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
    // Empty data writes nothing; the newly created empty file counts as success.
    return data.empty() || f.write(data.data(), data.size());
}

bool write_file_text(const std::wstring& path, const std::string& utf8) {
    // The UTF-8 byte order mark EF BB BF is put before the text.
    std::vector<uint8_t> v = {0xEF, 0xBB, 0xBF};
    v.insert(v.end(), utf8.begin(), utf8.end());
    return write_file_bin(path, v);
}

namespace {

using FolderIds = std::set<std::pair<uint64_t, uint64_t>>;

void walk(const std::wstring& dir, std::vector<FoundFile>& out, int depth, FolderIds& entered) {
    // Depth 1 lists the root's own files only; depth 0 or less lists nothing.
    if (depth <= 0) return;
    std::vector<os::DirEntry> entries;
    if (!os::list_dir(dir, entries)) return;
    // path_join's result, built with one allocation per file: a listed name
    // holds no '/'.
    std::wstring prefix = dir;
    while (!prefix.empty() && is_sep(prefix.back())) prefix.pop_back();
    // Always '\'; the OS layer turns it into '/' on POSIX where the path reaches the system.
    prefix += L'\\';
    for (os::DirEntry& e : entries) {
        if (e.broken) continue;
        std::wstring full;
        full.reserve(prefix.size() + e.name.size());
        full.append(prefix).append(e.name);
        if (!e.is_dir) {
            out.push_back({std::move(full), e.size, e.mtime});
        } else if (!e.hidden && !e.system && !e.link) {
            // When both values are 0, as on Windows, no identity is recorded and only the link
            // flag guards against loops; insert's false second means the folder was already
            // walked.
            if ((e.dev || e.ino) && !entered.insert({e.dev, e.ino}).second) continue;
            walk(full, out, depth - 1, entered);
        }
    }
}

}  // namespace

void walk_files(const std::wstring& root, std::vector<FoundFile>& out, int depth) {
    FolderIds entered;
    walk(root, out, depth, entered);
}

void list_files_recursive(const std::wstring& root, std::vector<std::wstring>& out, int depth) {
    std::vector<FoundFile> found;
    walk_files(root, found, depth);
    // Reserving once avoids regrowth while the paths are moved over.
    out.reserve(out.size() + found.size());
    for (FoundFile& f : found) out.push_back(std::move(f.path));
}
