// A course in a real database with real files in its folder, and small
// helpers for reading archives: for the archive tests and the sample writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/testkit.h"
#include "core/os.h"
#include "store/db.h"

struct CourseFixture {
    testkit::TempDir dir;
    Database db;
    Course course;

    explicit CourseFixture(const std::string& name, const std::wstring& base = {});
    // Writes the file under the course folder and records it with its size,
    // time and digest. rel may use '\' or '/'.
    FileRow add(const std::string& rel, const std::string& category, const std::string& content);
    std::wstring root() const;
    std::wstring path_of(const std::string& rel) const;
};

// Every file under a folder (relative path with '/' -> content), to show that
// a folder was left as it was.
std::map<std::string, std::string> snapshot(const std::wstring& folder);

// Little-endian fields of bytes held in a string.
uint16_t le16(const std::string& b, size_t at);
uint32_t le32(const std::string& b, size_t at);
uint64_t le64(const std::string& b, size_t at);

// Bytes that deflate cannot shrink, the same for the same seed.
std::string noise(size_t n, uint32_t seed);

// A file that is there but cannot be opened for reading while the object
// lives: held open without sharing on Windows, a Unix socket elsewhere.
class UnreadableFile {
public:
    explicit UnreadableFile(const std::wstring& path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

private:
    std::wstring path_;
#ifdef _WIN32
    os::File held_;
#else
    int fd_ = -1;
#endif
};

// Names of the files directly in a folder.
std::vector<std::string> files_in(const std::wstring& folder);
