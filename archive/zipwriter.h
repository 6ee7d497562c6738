// Writes a ZIP archive front to back into a new file. Entries are streamed in
// pieces of at most `piece_size` bytes, deflated on worker threads ahead of
// the writer, and appended in the order given, so the archive is the same
// byte for byte whatever the number of threads; memory stays within a fixed
// number of pieces whatever the size of the files. Names are UTF-8 and
// flagged so (bit 11). ZIP64 fields appear only where a size, an offset or
// the entry count does not fit the classic ones.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/os.h"
#include "core/sha256.h"

class PieceDeflater;

// The local clock in MS-DOS form: hour*2048 + minute*32 + second/2, and
// (year-1980)*512 + month*32 + day with years before 1980 written as 1980.
uint16_t dos_time_now();
uint16_t dos_date_now();

// What add_entries packs: a file, or bytes in memory when `path` is empty.
struct ZipSource {
    std::string name;
    std::wstring path;
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
};

// The outcome of one source. A source that was not packed has `error` set
// (a file that cannot be read is skipped; the archive goes on).
struct ZipPacked {
    bool ok = false;
    std::string error;
    std::string sha256;  // of the bytes packed, 64 lower-case hex digits
    uint64_t size = 0;   // bytes packed
};

class ZipWriter {
public:
    struct Cent {
        std::string name;     // as stored
        uint32_t crc = 0;
        uint64_t csize = 0;
        uint64_t usize = 0;
        uint16_t method = 0;  // 0 stored, 8 deflate
        uint16_t flags = 0;   // bit 3: sizes and CRC follow the data
        uint16_t time = 0;
        uint16_t date = 0;
        uint64_t offset = 0;  // of the local header
    };

    // Pieces of 1 MiB: large enough for deflate to find its matches, small
    // enough that the pieces in flight stay within a few MiB.
    static constexpr size_t kPieceSize = 1048576;

    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Creates the parent folders and the file (replacing one of that name),
    // and reads the clock once for the time and date of every entry.
    bool open(const std::wstring& path);
    // Packs the sources in order. A source whose name sanitises to nothing is
    // left out and counts as packed. Returns false when the archive failed (a
    // write error; every later call fails too) or `cancel` was set, which is
    // read before each source and each piece. `progress(i)` is called as
    // source i starts.
    bool add_entries(const std::vector<ZipSource>& sources, std::vector<ZipPacked>& packed,
                     const std::atomic<bool>* cancel = nullptr,
                     const std::function<void(size_t)>& progress = {});
    // One entry each; false with `error` set when it was not added.
    bool add_bytes(const std::string& name, const std::vector<uint8_t>& bytes);
    bool add_text(const std::string& name, const std::string& text);
    bool add_file(const std::string& name, const std::wstring& path);
    // Writes the directory and the end records and closes the file; true and
    // nothing written when not open, false when any write of the archive failed.
    bool close();
    bool write_raw(const void* data, size_t length);

    std::wstring path;
    os::File file;
    std::string error;
    uint64_t total = 0;       // bytes written so far: the next local header's offset
    bool is_open = false;
    bool failed = false;      // a write failed: the file is not a valid archive
    std::vector<Cent> entries;

    int threads = 0;          // deflating threads; 0: one per core (at most 8)
    size_t piece_size = kPieceSize;
    uint16_t time = 0;        // of every entry, from open
    uint16_t date = 0;
    std::string sha256;       // of the whole archive as written, set by close

private:
    Sha256Stream digest_;
    std::unique_ptr<PieceDeflater> own_;  // for the pieces this thread deflates
};
