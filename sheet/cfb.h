// The compound-file container (the storage format of Office 97–2003 files):
// its sector chains, directory and streams, read from bytes in memory. Every
// size and offset taken from the file is checked before use; damage is
// absorbed (chains end early) rather than reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cfb {

struct DirEntry {
    std::wstring name;
    int type = 0;  // 1 storage, 2 stream, 5 root
    uint32_t start = 0;
    uint64_t size = 0;
};

// The opened compound file. It refers to the caller's bytes, which must
// outlive it.
struct CompDoc {
    explicit CompDoc(const std::vector<uint8_t>& bytes) : data(bytes) {}

    const std::vector<uint8_t>& data;
    uint32_t sector_size = 0;
    uint32_t mini_sector_size = 0;
    uint32_t mini_cutoff = 0;
    std::vector<uint32_t> fat;
    std::vector<uint32_t> minifat;
    std::vector<DirEntry> dir;
    std::vector<uint8_t> mini_stream;

    // Sector s occupies bytes (s + 1) * sector size onward; the header is sector -1.
    bool sector_in_file(uint32_t s) const {
        return (uint64_t(s) + 2) * sector_size <= data.size();
    }
    const uint8_t* sector(uint32_t s) const { return data.data() + (uint64_t(s) + 1) * sector_size; }

    // Appends the sectors of the chain from start, each once, at most 64 MiB.
    void cat_chain(uint32_t start, std::vector<uint8_t>& out) const;
    // The stream of that name (ASCII letters in any case); false when the
    // directory has no such stream.
    bool read_stream(const std::wstring& name, std::vector<uint8_t>& out) const;
    bool has_stream(const std::wstring& name) const;
};

// UTF-16LE code units to a wide string; where wchar_t holds code points, a
// surrogate pair becomes one character.
std::wstring utf16le_to_w(const uint8_t* p, size_t units);

// Whether the bytes begin with the compound-file signature.
bool has_signature(const std::vector<uint8_t>& bytes);

// Reads the header, FAT, directory, mini stream and mini FAT of bytes that
// begin with the signature; false with the reason in Chinese otherwise.
bool open(CompDoc& cd, std::string& err);

}  // namespace cfb
