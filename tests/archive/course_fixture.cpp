/*
 * Builds a real course for the archive tests: a database file and a course folder under a
 * temporary directory or a given base. add writes a file to disk and then records a row with its
 * size, time and SHA-256. The free helpers read folders and little-endian fields back for
 * checking, and noise makes repeatable bytes. UnreadableFile occupies a path with something that
 * exists but cannot be read until the object is destroyed.
 */
#include "course_fixture.h"

#include <algorithm>
#include <cstring>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "core/files.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/sha256.h"
#include "core/utf.h"

CourseFixture::CourseFixture(const std::string& name, const std::wstring& base) {
    // An empty base means the fixture's own temporary folder, so each fixture is kept apart from
    // the others unless a caller passes a shared base.
    std::wstring top = base.empty() ? dir.path() : base;
    EXPECT_TRUE(db.open(path_join(top, L"db\\quillfolio.db"))) << db.err.str();
    course.name = name;
    course.term = "2024-秋";
    course.teacher = "王老师";
    course.status = "进行中";
    course.root_path = u8(path_join(top, L"courses\\course"));
    // The course folder must exist before add writes files beneath it.
    make_dirs(root());
    EXPECT_TRUE(db.add_course(course)) << db.err.str();
}

std::wstring CourseFixture::root() const { return u16(course.root_path); }

std::wstring CourseFixture::path_of(const std::string& rel) const { return path_join(root(), u16(rel)); }

FileRow CourseFixture::add(const std::string& rel, const std::string& category,
                           const std::string& content) {
    std::wstring full = path_of(rel);
    testkit::write(full, content);
    // Size and time are read from disk after the write, so the row matches what a scan of the
    // folder would see.
    os::FileInfo info = os::file_info(full);
    FileRow f;
    f.course_id = course.id;
    f.rel_path = rel;
    f.name = u8(path_filename(full));
    f.ext = u8(path_ext(full));
    f.category = category;
    f.status = "正常";
    f.sha256 = sha256_file(full);
    f.size = static_cast<int64_t>(info.size);
    f.mtime = info.mtime;
    EXPECT_TRUE(db.upsert_file(f)) << db.err.str();
    return f;
}

std::map<std::string, std::string> snapshot(const std::wstring& folder) {
    std::vector<std::wstring> files;
    list_files_recursive(folder, files, 32);
    std::map<std::string, std::string> out;
    // Keys are the full path with the folder's characters cut off, so two snapshots of the same
    // folder compare key by key.
    for (const std::wstring& f : files) out[u8(f.substr(folder.size()))] = testkit::read(f);
    return out;
}

uint16_t le16(const std::string& b, size_t at) {
    // The byte at at is the low half. b.at throws std::out_of_range when a field runs past the
    // end, e.g. le16 on a 3-byte string at 2.
    return static_cast<uint16_t>(static_cast<uint8_t>(b.at(at)) | static_cast<uint8_t>(b.at(at + 1)) << 8);
}

uint32_t le32(const std::string& b, size_t at) {
    return le16(b, at) | static_cast<uint32_t>(le16(b, at + 2)) << 16;
}

uint64_t le64(const std::string& b, size_t at) {
    return le32(b, at) | static_cast<uint64_t>(le32(b, at + 4)) << 32;
}

std::vector<std::string> files_in(const std::wstring& folder) {
    std::vector<os::DirEntry> entries;
    os::list_dir(folder, entries);
    std::vector<std::string> out;
    for (const os::DirEntry& e : entries)
        if (!e.is_dir) out.push_back(u8(e.name));
    std::sort(out.begin(), out.end());
    return out;
}

std::string noise(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        // A linear congruential step. The top byte of each state is kept because the low bits of
        // such a generator repeat with short periods.
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

UnreadableFile::UnreadableFile(const std::wstring& path) : path_(path) {
    // The path is cleared first so that bind on Unix does not fail on a path that is already
    // taken.
    os::delete_file(path);
#ifdef _WIN32
    EXPECT_TRUE(held_.create(path));
    EXPECT_TRUE(held_.write("locked", 6));
#else
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string native = u8(os::native_path(path));
    // sun_path also needs room for the terminating NUL, hence >= rather than >.
    if (native.size() >= sizeof addr.sun_path) {
        ADD_FAILURE() << "path too long for a socket: " << native;
        return;
    }
    std::memcpy(addr.sun_path, native.c_str(), native.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_GE(fd_, 0);
    // Binding creates a socket file at the path, and opening a socket file for reading fails while
    // it exists.
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << native;
#endif
}

UnreadableFile::~UnreadableFile() {
#ifdef _WIN32
    held_.close();
#else
    if (fd_ >= 0) close(fd_);
#endif
    // The socket file outlives close, so the path is deleted explicitly on both platforms.
    os::delete_file(path_);
}
