/*
 * Reads a compound file held in memory. open takes sector sizes from the header, collects FAT
 * sector numbers from the header and the DIFAT chain, and loads the FAT. It then reads the
 * directory chain, the root entry's mini stream and, last, the mini FAT, all into the CompDoc
 * fields. read_stream and has_stream look names up in that directory; read_stream copies either
 * mini sectors or FAT chains, chosen by the stream's size. Each walk is bounded by visited flags,
 * step or sector caps and in-file checks.
 */
#include "sheet/cfb.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "core/bytes.h"
#include "core/strings.h"

namespace cfb {
namespace {

// Sector numbers above this one (end of chain, free) end every chain walk.
constexpr uint32_t kLastSector = 0xFFFFFFFD;
constexpr uint32_t kNoSector = 0xFFFFFFFF;
// Loops are caught by visited flags. These caps bound chains that are long without looping, and
// the number of sectors gathered for the DIFAT and the mini FAT.
constexpr size_t kMaxChainSteps = 200000;
constexpr size_t kMaxChainBytes = 67108864;
constexpr uint32_t kMaxDifatSectors = 1024;
constexpr uint32_t kMaxMiniFatSectors = 4096;
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Only stream entries (type 2) match, by equal length with ASCII letters compared without case;
// among duplicates the first in directory order wins.
const DirEntry* find_stream(const std::vector<DirEntry>& dir, const std::wstring& name) {
    for (const auto& e : dir)
        if (e.type == 2 && e.name.size() == name.size() && wcsnicmp_ascii(e.name, name, name.size()) == 0)
            return &e;
    return nullptr;
}

}  // namespace

std::wstring utf16le_to_w(const uint8_t* p, size_t units) {
    std::wstring w;
    w.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = rd16(p + 2 * i);
        // Pairs are joined only when wchar_t is wider than 16 bits: units D83D DE00 give 0x1F600.
        // A high surrogate with no low one after it is kept alone.
        if (sizeof(wchar_t) > 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            uint32_t lo = rd16(p + 2 * i + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        w.push_back(wchar_t(c));
    }
    return w;
}

void CompDoc::cat_chain(uint32_t start, std::vector<uint8_t>& out) const {
    // The flags are sized to the FAT; the s >= fat.size() test below runs before any index.
    std::vector<bool> visited(fat.size());
    uint32_t s = start;
    for (size_t step = 0; step < kMaxChainSteps; ++step) {
        if (s > kLastSector || s >= fat.size() || visited[s] || !sector_in_file(s)) return;
        // The cap counts everything already in out, so appending to a vector that already holds
        // data stops sooner.
        if (out.size() + sector_size > kMaxChainBytes) return;
        visited[s] = true;
        const uint8_t* p = sector(s);
        out.insert(out.end(), p, p + sector_size);
        s = fat[s];
    }
}

bool CompDoc::has_stream(const std::wstring& name) const { return find_stream(dir, name) != nullptr; }

bool CompDoc::read_stream(const std::wstring& name, std::vector<uint8_t>& out) const {
    const DirEntry* found = find_stream(dir, name);
    if (!found) return false;
    out.clear();
    // Streams below the cutoff sit in the mini stream; mini sector m begins at byte m times the
    // mini sector size.
    if (found->size < mini_cutoff) {
        // A looping mini chain would otherwise repeat its sectors until the
        // stream's (untrusted) size is reached: each mini sector is read once.
        std::vector<bool> visited(minifat.size());
        uint32_t m = found->start;
        for (size_t step = 0; step < kMaxChainSteps && out.size() < found->size; ++step) {
            if (m > kLastSector || m >= minifat.size() || visited[m]) break;
            uint64_t at = uint64_t(m) * mini_sector_size;
            if (at + mini_sector_size > mini_stream.size()) break;
            visited[m] = true;
            // The last mini sector gives only the bytes still owed, so out reaches size exactly
            // unless the chain ends first.
            size_t take = size_t(std::min<uint64_t>(mini_sector_size, found->size - out.size()));
            out.insert(out.end(), mini_stream.begin() + at, mini_stream.begin() + at + take);
            m = minifat[m];
        }
    } else {
        cat_chain(found->start, out);
        // Whole sectors were copied, so trimming drops the tail of the last one; a short chain
        // leaves out shorter than size.
        if (out.size() > found->size) out.resize(size_t(found->size));
    }
    return true;
}

namespace {

// Appends the 32-bit entries of one sector, up to limit entries in all.
void append_entries(const CompDoc& cd, uint32_t s, std::vector<uint32_t>& out, size_t limit) {
    // Callers check sector_in_file before this, because sector() itself does no bounds test.
    const uint8_t* p = cd.sector(s);
    for (uint32_t i = 0; i < cd.sector_size / 4 && out.size() < limit; ++i) out.push_back(rd32(p + 4 * i));
}

std::vector<uint32_t> read_difat(const CompDoc& cd) {
    const std::vector<uint8_t>& d = cd.data;
    std::vector<uint32_t> difat;
    // Header slots run from 0x4C to the end of the 512-byte header, which gives 109 entries.
    for (size_t off = 0x4C; off + 4 <= 0x200; off += 4) {
        uint32_t v = rd32(d.data() + off);
        if (v == kNoSector) break;
        difat.push_back(v);
    }
    const uint32_t count = rd32(d.data() + 0x48);
    if (count == 0) return difat;
    const uint64_t bound = d.size() / cd.sector_size + 2;
    // The last slot of each DIFAT sector links to the next one; 512-byte sectors hold 127 entries
    // plus that link.
    const uint32_t per = cd.sector_size / 4 - 1;
    std::set<uint32_t> visited;
    uint32_t s = rd32(d.data() + 0x44);
    for (uint32_t n = 0; n < count && n < kMaxDifatSectors; ++n) {
        // insert's second member is false for a sector seen before, which ends a looping DIFAT
        // chain.
        if (s > kLastSector || s >= bound || !visited.insert(s).second || !cd.sector_in_file(s)) break;
        const uint8_t* p = cd.sector(s);
        for (uint32_t i = 0; i < per; ++i) {
            uint32_t v = rd32(p + 4 * i);
            if (v == kNoSector) break;
            difat.push_back(v);
        }
        s = rd32(p + 4 * per);
    }
    return difat;
}

std::vector<DirEntry> read_directory(const std::vector<uint8_t>& raw) {
    std::vector<DirEntry> dir;
    for (size_t off = 0; off + 128 <= raw.size(); off += 128) {
        const uint8_t* p = raw.data() + off;
        uint16_t name_bytes = rd16(p + 0x40);
        size_t chars = 31;
        // The stored length counts a trailing null: 12 bytes give 5 characters, 0 or 1 give none,
        // and lengths over 64 are read as 31.
        if (name_bytes <= 64) chars = name_bytes / 2 == 0 ? 0 : name_bytes / 2 - 1;
        DirEntry e;
        e.name = utf16le_to_w(p, chars);
        e.type = p[0x42];
        e.start = rd32(p + 0x74);
        e.size = rd32(p + 0x78);
        dir.push_back(std::move(e));
    }
    return dir;
}

void read_minifat(CompDoc& cd) {
    const std::vector<uint8_t>& d = cd.data;
    const uint32_t count = rd32(d.data() + 0x40);
    if (count == 0) return;
    std::vector<bool> visited(cd.fat.size());
    uint32_t s = rd32(d.data() + 0x3C);
    for (uint32_t n = 0; n < count && n < kMaxMiniFatSectors; ++n) {
        if (s > kLastSector || !cd.sector_in_file(s)) return;
        // SIZE_MAX puts no cap on entries here; the sector-count loop bounds the total.
        append_entries(cd, s, cd.minifat, SIZE_MAX);
        if (s >= cd.fat.size() || visited[s]) return;
        visited[s] = true;
        s = cd.fat[s];
    }
}

}  // namespace

bool has_signature(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

bool open(CompDoc& cd, std::string& err) {
    const std::vector<uint8_t>& d = cd.data;
    if (d.size() < 512) {
        err = "文件过小，不是有效的 .xls";
        return false;
    }
    const uint16_t shift = rd16(d.data() + 0x1E);
    const uint16_t mini_shift = rd16(d.data() + 0x20);
    // The shift bounds give sectors of 128 bytes to 1 MiB and mini sectors of 4 bytes to 1 MiB, so
    // 1u << shift stays in range.
    if (shift < 7 || shift > 20 || mini_shift < 2 || mini_shift > 20) {
        err = "扇区大小异常";
        return false;
    }
    cd.sector_size = 1u << shift;
    cd.mini_sector_size = 1u << mini_shift;
    cd.mini_cutoff = rd32(d.data() + 0x38);

    // Only sectors that lie in the file are ever looked up, so the FAT need
    // not grow past their count, however often a hostile DIFAT lists the
    // same sector.
    const size_t file_sectors = d.size() / cd.sector_size > 0 ? d.size() / cd.sector_size - 1 : 0;
    // DIFAT entries that point outside the file are skipped, not treated as fatal.
    const std::vector<uint32_t> difat = read_difat(cd);
    for (uint32_t s : difat) {
        // One FAT entry per file sector is enough; the same limit also caps append_entries.
        if (cd.fat.size() >= file_sectors) break;
        if (cd.sector_in_file(s)) append_entries(cd, s, cd.fat, file_sectors);
    }
    if (difat.empty() || cd.fat.empty()) {
        err = "FAT 解析失败";
        return false;
    }

    std::vector<uint8_t> raw;
    // The directory chain starts at the sector number stored at header offset 0x30; each 128-byte
    // record becomes one DirEntry, empty slots included.
    cd.cat_chain(rd32(d.data() + 0x30), raw);
    cd.dir = read_directory(raw);
    for (const auto& e : cd.dir) {
        // The chain of the first root entry, followed over the regular FAT, is the mini stream.
        if (e.type == 5) {
            cd.cat_chain(e.start, cd.mini_stream);
            break;
        }
    }
    // The mini FAT chain is followed through the FAT, so it must be read after the FAT.
    read_minifat(cd);

    return true;
}

}  // namespace cfb
