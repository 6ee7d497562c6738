// Reads a ZIP archive held in memory: the central directory and the
// uncompressed bytes of one entry by name (stored or deflated).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/work.h"

class ZipReader {
public:
    struct Entry {
        std::string_view name;  // the stored name bytes, not decoded, inside `data`
        uint16_t method = 0;
        uint32_t crc = 0;
        uint32_t csize = 0;   // low 32 bits when a ZIP64 field gave more
        uint32_t usize = 0;
        uint64_t offset = 0;  // of the local header
        bool zip64 = false;
    };

    ZipReader() = default;
    // Entries point into `data`, which a move keeps and a copy would not.
    ZipReader(ZipReader&&) = default;
    ZipReader& operator=(ZipReader&&) = default;
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Entries read from one directory, at most: a course archive of a whole
    // degree holds tens of thousands of files, an Office package thousands
    // of parts; a directory that claims millions only costs memory.
    static constexpr size_t kMaxEntries = size_t(1) << 20;

    // Copies the archive and parses its directory; true when at least one
    // entry was read.
    bool open(const std::string& bytes);
    bool open(const std::vector<uint8_t>& bytes);
    // Takes the bytes over instead of copying them.
    bool open(std::vector<uint8_t>&& bytes);
    // read_file_bin (200 MiB at most), then open.
    bool open_file(const std::wstring& path);

    // All reads of one archive together inflate at most about this many bytes
    // (twice the largest entry), failed reads included: entries may share
    // their data, so a small file could otherwise inflate the same bomb over
    // and over.
    static constexpr uint64_t kMaxReadTotal = 268435456;

    // Reads fail at once while *flag is set (a stop request); null clears it.
    void set_cancel(const std::atomic<bool>* flag) { cancel_ = flag; }
    // The document's budget, charged by the directory (set it before open)
    // and by every read; its stop flag is obeyed as set_cancel's. Null clears it.
    void set_work(Work* work) {
        work_ = work;
        cancel_ = work ? work->cancel : nullptr;
    }
    // Bytes inflated or copied by this archive's reads so far.
    uint64_t work() const { return read_total_; }

    bool has(const std::string& name) const;
    // The uncompressed bytes of the first entry with exactly this name; false
    // once the archive's reads have passed kMaxReadTotal or a stop is requested.
    bool read(const std::string& name, std::string& out) const;
    bool read(const std::string& name, std::vector<uint8_t>& out) const;
    // Names beginning with prefix, in ascending byte order.
    std::vector<std::string> match_prefix(const std::string& prefix) const;

    std::vector<uint8_t> data;
    std::vector<Entry> entries;
    std::vector<std::string> names;  // of entries, in their order

private:
    bool parse();
    const Entry* find(const std::string& name) const;
    bool entry_data(const std::string& name, std::vector<uint8_t>& out) const;

    // Name -> index of its first entry, so that reading every part of an
    // archive with many entries stays linear; keys point into `data`.
    std::unordered_map<std::string_view, size_t> first_;
    mutable uint64_t read_total_ = 0;
    const std::atomic<bool>* cancel_ = nullptr;
    Work* work_ = nullptr;
};
