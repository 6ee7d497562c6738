// Helpers for tests: a fresh temporary folder per test, fixture paths, and
// small file writers. Tests use real files and the real database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// A new empty folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& path() const { return path_; }
    // path() joined with a relative path ('/' or '\' separators).
    std::wstring operator/(const std::string& rel) const;

private:
    std::wstring path_;
};

// A path of the build machine as this program sees it: under Wine the
// host's root is drive Z:.
std::wstring host_path(const std::string& path);

// Path of a committed file under tests/fixtures.
std::wstring fixture(const std::string& rel);
std::vector<uint8_t> read_fixture(const std::string& rel);

// Writes bytes, creating the parent folders.
void write(const std::wstring& path, const std::string& bytes);
std::string read(const std::wstring& path);

}  // namespace testkit
