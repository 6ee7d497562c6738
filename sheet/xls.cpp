// The entry points, the dispatch by content, the compound-file reader and
// the BIFF8 record parser. Everything works on one in-memory copy of the
// file; every size and offset taken from it is checked before use, and
// damage is absorbed (chains end early, records are cut) rather than reported.
#include "sheet/xls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "core/bytes.h"
#include "core/util.h"

namespace xls {
namespace {

using Bytes = std::vector<uint8_t>;

// Sector numbers above this one (end of chain, free) end every chain walk.
constexpr uint32_t kLastSector = 0xFFFFFFFD;
constexpr uint32_t kNoSector = 0xFFFFFFFF;
constexpr size_t kMaxChainSteps = 200000;
constexpr size_t kMaxChainBytes = 67108864;
constexpr uint32_t kMaxDifatSectors = 1024;
constexpr uint32_t kMaxMiniFatSectors = 4096;
constexpr uint32_t kMaxRows = 4096;
constexpr uint32_t kMaxCols = 512;
constexpr size_t kMaxCellsPerSheet = 400000;
constexpr uint8_t kCfbSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

double rd_double(const uint8_t* p) {
    uint64_t bits = rd64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// UTF-16 units to a wide string; where wchar_t holds code points, a
// surrogate pair becomes one character.
std::wstring widen_utf16(const std::u16string& s) {
    std::wstring w;
    w.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (sizeof(wchar_t) > 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() &&
            s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        w.push_back(wchar_t(c));
    }
    return w;
}

// Appends characters of 1 or 2 bytes each; an odd trailing byte is ignored.
void append_chars(std::u16string& out, const uint8_t* p, size_t bytes, bool wide) {
    if (wide) {
        for (size_t i = 0; i + 1 < bytes; i += 2) out.push_back(char16_t(rd16(p + i)));
    } else {
        for (size_t i = 0; i < bytes; ++i) out.push_back(char16_t(p[i]));
    }
}

struct DirEntry {
    std::wstring name;
    int type = 0;  // 1 storage, 2 stream, 5 root
    uint32_t start = 0;
    uint64_t size = 0;
};

struct CompDoc {
    explicit CompDoc(const Bytes& bytes) : data(bytes) {}

    const Bytes& data;
    uint32_t sector_size = 0;
    uint32_t mini_sector_size = 0;
    uint32_t mini_cutoff = 0;
    std::vector<uint32_t> fat;
    std::vector<uint32_t> minifat;
    std::vector<DirEntry> dir;
    Bytes mini_stream;

    // Sector s occupies bytes (s + 1) * sector size onward; the header is sector -1.
    bool sector_in_file(uint32_t s) const {
        return (uint64_t(s) + 2) * sector_size <= data.size();
    }
    const uint8_t* sector(uint32_t s) const { return data.data() + (uint64_t(s) + 1) * sector_size; }

    void cat_chain(uint32_t start, Bytes& out) const;
    bool read_stream(const std::wstring& name, Bytes& out) const;
};

void CompDoc::cat_chain(uint32_t start, Bytes& out) const {
    std::vector<bool> visited(fat.size());
    uint32_t s = start;
    for (size_t step = 0; step < kMaxChainSteps; ++step) {
        if (s > kLastSector || s >= fat.size() || visited[s] || !sector_in_file(s)) return;
        if (out.size() + sector_size > kMaxChainBytes) return;
        visited[s] = true;
        const uint8_t* p = sector(s);
        out.insert(out.end(), p, p + sector_size);
        s = fat[s];
    }
}

bool CompDoc::read_stream(const std::wstring& name, Bytes& out) const {
    const DirEntry* found = nullptr;
    for (const auto& e : dir) {
        if (e.type == 2 && e.name.size() == name.size() && wcsnicmp_ascii(e.name, name, name.size()) == 0) {
            found = &e;
            break;
        }
    }
    if (!found) return false;
    out.clear();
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
            size_t take = size_t(std::min<uint64_t>(mini_sector_size, found->size - out.size()));
            out.insert(out.end(), mini_stream.begin() + at, mini_stream.begin() + at + take);
            m = minifat[m];
        }
    } else {
        cat_chain(found->start, out);
        if (out.size() > found->size) out.resize(size_t(found->size));
    }
    return true;
}

// Appends the 32-bit entries of one sector, up to limit entries in all.
void append_entries(const CompDoc& cd, uint32_t s, std::vector<uint32_t>& out, size_t limit) {
    const uint8_t* p = cd.sector(s);
    for (uint32_t i = 0; i < cd.sector_size / 4 && out.size() < limit; ++i) out.push_back(rd32(p + 4 * i));
}

std::vector<uint32_t> read_difat(const CompDoc& cd) {
    const Bytes& d = cd.data;
    std::vector<uint32_t> difat;
    for (size_t off = 0x4C; off + 4 <= 0x200; off += 4) {
        uint32_t v = rd32(d.data() + off);
        if (v == kNoSector) break;
        difat.push_back(v);
    }
    const uint32_t count = rd32(d.data() + 0x48);
    if (count == 0) return difat;
    const uint64_t bound = d.size() / cd.sector_size + 2;
    const uint32_t per = cd.sector_size / 4 - 1;
    std::set<uint32_t> visited;
    uint32_t s = rd32(d.data() + 0x44);
    for (uint32_t n = 0; n < count && n < kMaxDifatSectors; ++n) {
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

std::vector<DirEntry> read_directory(const Bytes& raw) {
    std::vector<DirEntry> dir;
    for (size_t off = 0; off + 128 <= raw.size(); off += 128) {
        const uint8_t* p = raw.data() + off;
        uint16_t name_bytes = rd16(p + 0x40);
        size_t chars = 31;
        if (name_bytes <= 64) chars = name_bytes / 2 == 0 ? 0 : name_bytes / 2 - 1;
        std::u16string name;
        append_chars(name, p, chars * 2, true);
        DirEntry e;
        e.name = widen_utf16(name);
        e.type = p[0x42];
        e.start = rd32(p + 0x74);
        e.size = rd32(p + 0x78);
        dir.push_back(std::move(e));
    }
    return dir;
}

void read_minifat(CompDoc& cd) {
    const Bytes& d = cd.data;
    const uint32_t count = rd32(d.data() + 0x40);
    if (count == 0) return;
    std::vector<bool> visited(cd.fat.size());
    uint32_t s = rd32(d.data() + 0x3C);
    for (uint32_t n = 0; n < count && n < kMaxMiniFatSectors; ++n) {
        if (s > kLastSector || !cd.sector_in_file(s)) return;
        append_entries(cd, s, cd.minifat, SIZE_MAX);
        if (s >= cd.fat.size() || visited[s]) return;
        visited[s] = true;
        s = cd.fat[s];
    }
}

bool read_compound(const Bytes& d, std::vector<Sheet>& sheets, std::string& err) {
    if (d.size() < 512) {
        err = "文件过小，不是有效的 .xls";
        return false;
    }
    const uint16_t shift = rd16(d.data() + 0x1E);
    const uint16_t mini_shift = rd16(d.data() + 0x20);
    if (shift < 7 || shift > 20 || mini_shift < 2 || mini_shift > 20) {
        err = "扇区大小异常";
        return false;
    }
    CompDoc cd{d};
    cd.sector_size = 1u << shift;
    cd.mini_sector_size = 1u << mini_shift;
    cd.mini_cutoff = rd32(d.data() + 0x38);

    // Only sectors that lie in the file are ever looked up, so the FAT need
    // not grow past their count, however often a hostile DIFAT lists the
    // same sector.
    const size_t file_sectors = d.size() / cd.sector_size > 0 ? d.size() / cd.sector_size - 1 : 0;
    const std::vector<uint32_t> difat = read_difat(cd);
    for (uint32_t s : difat) {
        if (cd.fat.size() >= file_sectors) break;
        if (cd.sector_in_file(s)) append_entries(cd, s, cd.fat, file_sectors);
    }
    if (difat.empty() || cd.fat.empty()) {
        err = "FAT 解析失败";
        return false;
    }

    Bytes raw;
    cd.cat_chain(rd32(d.data() + 0x30), raw);
    cd.dir = read_directory(raw);
    for (const auto& e : cd.dir) {
        if (e.type == 5) {
            cd.cat_chain(e.start, cd.mini_stream);
            break;
        }
    }
    read_minifat(cd);

    Bytes stream;
    if (!cd.read_stream(L"Workbook", stream) && !cd.read_stream(L"Book", stream)) {
        err = "在 .xls 中找不到 Workbook 流";
        return false;
    }
    return parse_biff(stream, sheets, err);
}

enum : uint16_t {
    kFormula = 0x0006,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kString = 0x0207,
    kRk = 0x027E,
};

struct Record {
    size_t offset;  // of the header
    uint16_t type;
    const uint8_t* p;
    size_t len;     // cut to the bytes that remain
};

// Calls fn for every record whose 4-byte header lies in the stream.
template <typename Fn>
void for_each_record(const Bytes& s, Fn fn) {
    size_t off = 0;
    while (off + 4 <= s.size()) {
        const uint8_t* h = s.data() + off;
        size_t len = std::min<size_t>(rd16(h + 2), s.size() - off - 4);
        fn(Record{off, rd16(h), h + 4, len});
        off += 4 + len;
    }
}

struct Cell {
    uint32_t row;
    uint32_t col;
    std::wstring text;
};

struct BoundsSheet {
    uint32_t pos;
    std::wstring name;
    std::vector<Cell> cells;
};

// The shared-string data: chunks (SST payload, then CONTINUE payloads) read
// as one byte sequence.
class ChunkReader {
public:
    explicit ChunkReader(const std::vector<std::pair<const uint8_t*, size_t>>& chunks) : chunks_(chunks) {}

    bool at_end() {
        skip_exhausted();
        return i_ >= chunks_.size();
    }
    bool read(uint8_t* dst, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            if (at_end()) return false;
            dst[k] = chunks_[i_].first[off_++];
        }
        return true;
    }
    bool skip(uint64_t n) {
        while (n > 0) {
            if (at_end()) return false;
            size_t take = size_t(std::min<uint64_t>(n, chunks_[i_].second - off_));
            off_ += take;
            n -= take;
        }
        return true;
    }
    // Characters of a string, which may continue in the next chunk behind an
    // option byte of that chunk's own that gives the width of the rest.
    bool read_chars(size_t count, bool wide, std::u16string& out) {
        while (count > 0) {
            if (i_ >= chunks_.size()) return false;
            size_t width = wide ? 2 : 1;
            size_t avail = (chunks_[i_].second - off_) / width;
            if (avail == 0) {
                if (!next_chunk()) return false;
                wide = (chunks_[i_].first[off_++] & 1) != 0;
                continue;
            }
            size_t take = std::min(avail, count);
            append_chars(out, chunks_[i_].first + off_, take * width, wide);
            off_ += take * width;
            count -= take;
        }
        return true;
    }

private:
    void skip_exhausted() {
        while (i_ < chunks_.size() && off_ >= chunks_[i_].second) {
            ++i_;
            off_ = 0;
        }
    }
    bool next_chunk() {
        ++i_;
        off_ = 0;
        skip_exhausted();
        return i_ < chunks_.size();
    }

    const std::vector<std::pair<const uint8_t*, size_t>>& chunks_;
    size_t i_ = 0;
    size_t off_ = 0;
};

std::vector<std::wstring> read_sst(const std::vector<std::pair<const uint8_t*, size_t>>& chunks) {
    std::vector<std::wstring> strings;
    ChunkReader r(chunks);
    while (!r.at_end()) {
        uint8_t head[3];
        if (!r.read(head, 3)) break;
        const uint16_t count = rd16(head);
        const uint8_t opt = head[2];
        uint8_t b[4];
        uint16_t runs = 0;
        uint32_t ext = 0;
        if (opt & 8) {
            if (!r.read(b, 2)) break;
            runs = rd16(b);
        }
        if (opt & 4) {
            if (!r.read(b, 4)) break;
            ext = rd32(b);
        }
        std::u16string s;
        if (!r.read_chars(count, (opt & 1) != 0, s)) break;
        strings.push_back(widen_utf16(s));
        if (!r.skip(uint64_t(runs) * 4) || !r.skip(ext)) break;
    }
    return strings;
}

// A BIFF8 unicode string with a 16-bit count at offset of a record's
// payload; out is left unchanged when not even the 3 header bytes are there.
// The characters end with the record: read on into the records behind it, a
// count of 65535 in a record of a dozen bytes would make every cell 64 KiB.
void read_unicode_string(const Record& r, size_t offset, std::wstring& out) {
    if (offset > r.len || r.len - offset < 3) return;
    const uint16_t count = rd16(r.p + offset);
    const bool wide = (r.p[offset + 2] & 1) != 0;
    size_t bytes = std::min<size_t>(wide ? size_t(count) * 2 : count, r.len - offset - 3);
    std::u16string s;
    append_chars(s, r.p + offset + 3, bytes, wide);
    out = widen_utf16(s);
}

double rk_value(uint32_t rk) {
    double v;
    if (rk & 2) {
        v = double(int32_t(rk) >> 2);
    } else {
        uint64_t bits = uint64_t(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    if (rk & 1) v /= 100;
    return v;
}


// The grid of the cells; none when it would not fit in the budget left.
std::vector<std::vector<std::wstring>> make_grid(std::vector<Cell>& cells, size_t& budget) {
    std::vector<std::vector<std::wstring>> rows;
    if (cells.empty()) return rows;
    uint32_t max_row = 0, max_col = 0;
    for (const auto& c : cells) {
        max_row = std::max(max_row, c.row);
        max_col = std::max(max_col, c.col);
    }
    const size_t area = size_t(max_row + 1) * (max_col + 1);
    if (area > budget) return rows;
    budget -= area;
    rows.assign(max_row + 1, std::vector<std::wstring>(max_col + 1));
    for (auto& c : cells) rows[c.row][c.col] = std::move(c.text);
    return rows;
}

}  // namespace

std::wstring num_to_w(double value) {
    char buf[64];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", value);
    else
        std::snprintf(buf, sizeof buf, "%.6g", value);
    return u16(buf);
}

bool parse_biff(const Bytes& stream, std::vector<Sheet>& sheets, std::string& err) {
    sheets.clear();

    std::vector<BoundsSheet> list;
    std::vector<std::pair<const uint8_t*, size_t>> sst_chunks;
    bool in_sst = false;
    for_each_record(stream, [&](const Record& r) {
        if (r.type == kBoundSheet && r.len > 8) {
            const size_t at = size_t(r.p - stream.data()) + 8;
            const bool wide = (r.p[7] & 1) != 0;
            size_t bytes = std::min<size_t>(wide ? size_t(r.p[6]) * 2 : r.p[6], stream.size() - at);
            std::u16string name;
            append_chars(name, stream.data() + at, bytes, wide);
            list.push_back(BoundsSheet{rd32(r.p), widen_utf16(name), {}});
        }
        if (r.type == kSst) {
            in_sst = true;
            if (r.len > 8) sst_chunks.emplace_back(r.p + 8, r.len - 8);
        } else if (r.type == kContinue && in_sst) {
            sst_chunks.emplace_back(r.p, r.len);
        } else {
            in_sst = false;
        }
    });
    const std::vector<std::wstring> sst = read_sst(sst_chunks);

    // Sheets come in the order of their substreams, whatever the order of
    // the BOUNDSHEET records.
    std::stable_sort(list.begin(), list.end(),
                     [](const BoundsSheet& a, const BoundsSheet& b) { return a.pos < b.pos; });
    if (list.empty()) list.push_back(BoundsSheet{0, L"Sheet1", {}});

    BoundsSheet* current = nullptr;
    size_t next = 0;
    size_t chars_left = kMaxWorkbookChars;
    auto add_cell = [&](uint32_t row, uint32_t col, std::wstring text) {
        if (row >= kMaxRows || col >= kMaxCols || current->cells.size() >= kMaxCellsPerSheet ||
            text.size() > chars_left)
            return;
        chars_left -= text.size();
        current->cells.push_back(Cell{row, col, std::move(text)});
    };
    std::vector<std::pair<uint32_t, uint32_t>> pending;  // string formulas awaiting STRING
    for_each_record(stream, [&](const Record& r) {
        while (next < list.size() && list[next].pos <= r.offset) current = &list[next++];
        if (!current) return;
        const uint8_t* p = r.p;
        const uint32_t row = r.len >= 2 ? rd16(p) : 0;
        const uint32_t col = r.len >= 4 ? rd16(p + 2) : 0;
        switch (r.type) {
        case kNumber:
            if (r.len > 13) add_cell(row, col, num_to_w(rd_double(p + 6)));
            break;
        case kRk:
            if (r.len > 9) add_cell(row, col, num_to_w(rk_value(rd32(p + 6))));
            break;
        case kMulRk:
            if (r.len > 5) {
                const uint32_t last = rd16(p + r.len - 2);
                for (uint32_t c = col; c <= last; ++c) {
                    const size_t at = 4 + 6 * size_t(c - col) + 2;
                    if (at + 4 > r.len) break;
                    add_cell(row, c, num_to_w(rk_value(rd32(p + at))));
                }
            }
            break;
        case kLabel:
        case kRString:
            if (r.len > 6) {
                std::wstring text;
                read_unicode_string(r, 6, text);
                add_cell(row, col, std::move(text));
            }
            break;
        case kLabelSst:
            if (r.len > 9) {
                const uint32_t idx = rd32(p + 6);
                add_cell(row, col, idx < sst.size() ? sst[idx] : std::wstring());
            }
            break;
        case kFormula:
            if (r.len > 13) {
                if (rd16(p + 12) != 0xFFFF)
                    add_cell(row, col, num_to_w(rd_double(p + 6)));
                else if (p[6] == 0)
                    pending.emplace_back(row, col);
            }
            break;
        case kString:
            if (r.len > 2 && !pending.empty()) {
                std::wstring text;
                read_unicode_string(r, 0, text);
                add_cell(pending.back().first, pending.back().second, std::move(text));
                pending.pop_back();
            }
            break;
        default:
            break;
        }
    });

    bool any = false;
    size_t budget = kMaxWorkbookCells;
    for (auto& sh : list) {
        sheets.push_back(Sheet{std::move(sh.name), make_grid(sh.cells, budget)});
        any = any || !sheets.back().rows.empty();
    }
    if (!any) {
        err = "未解析到任何单元格";
        return false;
    }
    return true;
}

bool read_workbook_bytes(const Bytes& bytes, std::vector<Sheet>& sheets, std::string& err) {
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kCfbSignature, 8) == 0)
        return read_compound(bytes, sheets, err);
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K') return parse_xlsx(bytes, sheets, err);
    err = "不是 Excel 文件（.xls / .xlsx）";
    return false;
}

bool read_workbook(const std::wstring& path, std::vector<Sheet>& sheets, std::string& err) {
    Bytes bytes;
    if (!read_file_bin(path, bytes)) {
        err = "无法读取文件";
        return false;
    }
    return read_workbook_bytes(bytes, sheets, err);
}

bool read_first_sheet(const std::wstring& path, Sheet& sheet, std::string& err) {
    std::vector<Sheet> sheets;
    if (!read_workbook(path, sheets, err)) return false;
    sheet = std::move(sheets.front());
    return true;
}

}  // namespace xls
