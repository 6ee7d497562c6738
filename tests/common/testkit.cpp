/*
 * Backs the test helpers with std::filesystem and the core file functions. TempDir makes a
 * uniquely named folder under the system temp folder and removes its whole tree when destroyed.
 * Paths are built with path_join, and write and read move whole files as bytes.
 */
#include "common/testkit.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/files.h"
#include "core/paths.h"
#include "core/utf.h"

namespace fs = std::filesystem;

namespace testkit {

namespace {

// On POSIX the wide path goes back to UTF-8 and each '\' becomes '/', because path_join puts
// backslashes between parts.
fs::path to_fs(const std::wstring& p) {
#ifdef _WIN32
    return fs::path(p);
#else
    std::string s = u8(p);
    for (char& c : s)
        if (c == '\\') c = '/';
    return fs::path(s);
#endif
}

}  // namespace

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    // With no temp folder the current directory is used.
    if (ec) base = ".";
    for (;;) {
        // The random number keeps processes apart and the counter keeps TempDirs within one
        // process apart; a name that already exists fails create_directory and the loop tries
        // again.
        fs::path p = base / ("qf-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
        if (fs::create_directory(p, ec)) {
#ifdef _WIN32
            path_ = p.wstring();
#else
            path_ = u16(p.string());
#endif
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(to_fs(path_), ec);
}

std::wstring TempDir::operator/(const std::string& rel) const { return path_join(path_, u16(rel)); }

std::wstring host_path(const std::string& path) {
#ifdef _WIN32
    // An absolute POSIX path gets a drive prefix, so /src/x becomes Z:/src/x.
    if (!path.empty() && path[0] == '/') return u16("Z:" + path);
#endif
    return u16(path);
}

std::wstring fixture(const std::string& rel) { return path_join(host_path(QF_FIXTURES_DIR), u16(rel)); }

std::vector<uint8_t> read_fixture(const std::string& rel) {
    std::vector<uint8_t> out;
    read_file_bin(fixture(rel), out);
    return out;
}

void write(const std::wstring& path, const std::string& bytes) {
    make_dirs(path_parent(path));
    std::vector<uint8_t> v(bytes.begin(), bytes.end());
    write_file_bin(path, v);
}

std::string read(const std::wstring& path) {
    std::vector<uint8_t> v;
    read_file_bin(path, v);
    return std::string(v.begin(), v.end());
}

}  // namespace testkit
