// Writes a ZIP archive front to back into a new file: each entry is
// compressed in memory (or stored) and written at once, and close() adds the
// central directory. Names are UTF-8 and flagged so (bit 11). ZIP64 fields
// appear only where a size, an offset or the entry count does not fit the
// classic ones, so every smaller archive keeps the plain layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/os.h"

// The local clock in MS-DOS form: hour*2048 + minute*32 + second/2, and
// (year-1980)*512 + month*32 + day with years before 1980 written as 1980.
uint16_t dos_time_now();
uint16_t dos_date_now();

class ZipWriter {
public:
    struct Cent {
        std::string name;     // as stored
        uint32_t crc = 0;
        uint64_t csize = 0;
        uint64_t usize = 0;
        uint16_t method = 0;  // 0 stored, 8 deflate
        uint16_t time = 0;
        uint16_t date = 0;
        uint64_t offset = 0;  // of the local header
    };

    ZipWriter() = default;
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Creates the parent folders and the file (replacing one of that name).
    bool open(const std::wstring& path);
    // One entry each. A name that sanitises to nothing adds no entry and
    // succeeds. Inputs of 512 bytes or more are deflated when that saves space.
    bool add_bytes(const std::string& name, const std::vector<uint8_t>& bytes);
    bool add_text(const std::string& name, const std::string& text);
    bool add_file(const std::string& name, const std::wstring& path);
    // Writes the directory and the end records and closes the file; true and
    // nothing written when not open.
    bool close();
    bool write_raw(const void* data, size_t length);

    std::wstring path;
    os::File file;
    std::string error;
    uint64_t total = 0;       // bytes written so far: the next local header's offset
    bool is_open = false;
    std::vector<Cent> entries;

private:
    bool write_local(const Cent& c, const uint8_t* data);
};
