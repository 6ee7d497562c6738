// The entry points, the dispatch by content and the BIFF5/BIFF8 record
// parser over the compound-file container. Everything works on one in-memory
// copy of the file; every size and offset taken from it is checked before
// use, and damage is absorbed (records are cut) rather than reported.
#include "sheet/xls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "core/bytes.h"
#include "core/files.h"
#include "core/os.h"
#include "core/utf.h"
#include "sheet/cfb.h"
#include "sheet/numfmt.h"

namespace xls {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMaxRows = 4096;
constexpr uint32_t kMaxCols = 512;
constexpr size_t kMaxCellsPerSheet = 400000;
constexpr size_t kMaxFormatCode = 255;
// Cells read from one workbook in all, whatever the number of its sheets.
constexpr size_t kMaxCellsPerBook = 1000000;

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

enum : uint16_t {
    kFormula = 0x0006,
    kDateMode = 0x0022,
    kXf = 0x00E0,
    kFormat = 0x041E,
    kFilePass = 0x002F,
    kCodePage = 0x0042,
    kBof = 0x0809,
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

// Calls fn for every record whose 4-byte header lies in the stream, each
// charged its size; the walk ends early when the budget is spent or a stop
// is raised.
template <typename Fn>
void for_each_record(const Bytes& s, Work& work, Fn fn) {
    size_t off = 0;
    while (off + 4 <= s.size()) {
        const uint8_t* h = s.data() + off;
        size_t len = std::min<size_t>(rd16(h + 2), s.size() - off - 4);
        if (!work.charge(4 + len)) return;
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

// Each string costs its record as well as its characters, so that a table of
// millions of empty strings is bounded too.
size_t sst_cost(const std::wstring& s) { return sizeof(std::wstring) + s.size() * sizeof(wchar_t); }

std::vector<std::wstring> read_sst(const std::vector<std::pair<const uint8_t*, size_t>>& chunks, Work& work) {
    std::vector<std::wstring> strings;
    ChunkReader r(chunks);
    size_t budget = kMaxSstBytes;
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
        std::wstring w = widen_utf16(s);
        if (sst_cost(w) > budget || !work.charge(sst_cost(w))) break;
        budget -= sst_cost(w);
        strings.push_back(std::move(w));
        if (!r.skip(uint64_t(runs) * 4) || !r.skip(ext)) break;
    }
    return strings;
}

// How the workbook stores its strings: BIFF8 as UTF-16 or Latin-1 behind an
// option byte, BIFF5 as bytes of the workbook's code page.
struct Dialect {
    bool biff5 = false;
    unsigned code_page = 1252;

    std::wstring narrow(const uint8_t* p, size_t n) const {
        std::wstring w;
        if (os::decode_codepage(code_page, reinterpret_cast<const char*>(p), n, w)) return w;
        w.assign(p, p + n);
        return w;
    }
};

// A unicode string with a 16-bit count at offset of a record's payload; out
// is left unchanged when not even the header bytes are there. The characters
// end with the record: read on into the records behind it, a count of 65535
// in a record of a dozen bytes would make every cell 64 KiB.
void read_unicode_string(const Record& r, size_t offset, std::wstring& out, const Dialect& dialect) {
    if (dialect.biff5) {
        if (offset > r.len || r.len - offset < 2) return;
        out = dialect.narrow(r.p + offset + 2, std::min<size_t>(rd16(r.p + offset), r.len - offset - 2));
        return;
    }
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

// Number cells as text: the raw digits, or as shown under the format of the
// cell's XF record (FORMAT records for custom codes, else the built-ins).
struct NumberText {
    Cells cells = Cells::raw;
    bool date1904 = false;
    std::vector<uint16_t> xf_format;     // format id by XF index
    std::map<uint16_t, std::string> codes;  // custom codes by format id

    std::wstring operator()(double v, uint16_t xf) const {
        if (cells == Cells::raw) return num_to_w(v);
        if (xf >= xf_format.size()) return u16(numfmt::general(v));
        const uint16_t id = xf_format[xf];
        auto it = codes.find(id);
        return u16(numfmt::format(v, it != codes.end() ? it->second : numfmt::builtin(id), date1904));
    }
};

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

// What the workbook's records say before its cells: the sheets, the shared
// strings and how numbers are shown. One handler a record kind.
struct Globals {
    const Bytes& stream;
    Dialect dialect;
    std::vector<BoundsSheet> list;
    std::vector<std::pair<const uint8_t*, size_t>> sst_chunks;
    bool in_sst = false;
    bool encrypted = false;
    NumberText shown;
};

void on_format(Globals& g, const Record& r) {
    if (r.len < 3) return;
    std::wstring code;
    if (g.dialect.biff5) code = g.dialect.narrow(r.p + 3, std::min<size_t>(r.p[2], r.len - 3));
    else read_unicode_string(r, 2, code, g.dialect);
    // Excel's own limit; it keeps hostile codes from filling memory.
    if (code.size() <= kMaxFormatCode) g.shown.codes[rd16(r.p)] = u8(code);
}

void on_bound_sheet(Globals& g, const Record& r) {
    if (g.dialect.biff5) {
        if (r.len <= 7) return;
        const size_t bytes = std::min<size_t>(r.p[6], r.len - 7);
        g.list.push_back(BoundsSheet{rd32(r.p), g.dialect.narrow(r.p + 7, bytes), {}});
        return;
    }
    if (r.len <= 8) return;
    const size_t at = size_t(r.p - g.stream.data()) + 8;
    const bool wide = (r.p[7] & 1) != 0;
    size_t bytes = std::min<size_t>(wide ? size_t(r.p[6]) * 2 : r.p[6], g.stream.size() - at);
    std::u16string name;
    append_chars(name, g.stream.data() + at, bytes, wide);
    g.list.push_back(BoundsSheet{rd32(r.p), widen_utf16(name), {}});
}

void read_global(Globals& g, const Record& r) {
    switch (r.type) {
    case kFilePass: g.encrypted = true; break;
    case kCodePage:
        if (r.len >= 2) g.dialect.code_page = rd16(r.p);
        break;
    case kDateMode:
        if (r.len >= 2) g.shown.date1904 = rd16(r.p) != 0;
        break;
    case kXf:
        if (r.len >= 4 && g.shown.xf_format.size() < 0x10000) g.shown.xf_format.push_back(rd16(r.p + 2));
        break;
    case kFormat: on_format(g, r); break;
    case kBoundSheet: on_bound_sheet(g, r); break;
    case kSst:
        if (r.len > 8) g.sst_chunks.emplace_back(r.p + 8, r.len - 8);
        break;
    case kContinue:
        if (g.in_sst) g.sst_chunks.emplace_back(r.p, r.len);
        break;
    default: break;
    }
    // The shared strings run on in the CONTINUE records right behind them.
    g.in_sst = r.type == kSst || (r.type == kContinue && g.in_sst);
}

// The cells of the sheets, each record given to the sheet whose substream
// holds it. One handler a record kind.
class CellReader {
public:
    CellReader(std::vector<BoundsSheet>& list, const std::vector<std::wstring>& sst, const NumberText& shown,
               const Dialect& dialect)
        : list_(list), sst_(sst), shown_(shown), dialect_(dialect) {}

    void read(const Record& r) {
        while (next_ < list_.size() && list_[next_].pos <= r.offset) current_ = &list_[next_++];
        if (!current_) return;
        const uint32_t row = r.len >= 2 ? rd16(r.p) : 0;
        const uint32_t col = r.len >= 4 ? rd16(r.p + 2) : 0;
        switch (r.type) {
        case kNumber:
            if (r.len > 13) add(row, col, shown_(rd_double(r.p + 6), rd16(r.p + 4)));
            break;
        case kRk:
            if (r.len > 9) add(row, col, shown_(rk_value(rd32(r.p + 6)), rd16(r.p + 4)));
            break;
        case kMulRk: on_mulrk(r, row, col); break;
        case kLabel:
        case kRString: on_label(r, row, col); break;
        case kLabelSst: on_label_sst(r, row, col); break;
        case kFormula: on_formula(r, row, col); break;
        case kString: on_string(r); break;
        default: break;
        }
    }

private:
    void add(uint32_t row, uint32_t col, std::wstring text) {
        if (row >= kMaxRows || col >= kMaxCols || current_->cells.size() >= kMaxCellsPerSheet ||
            text.size() > chars_left_ || cells_left_ == 0)
            return;
        chars_left_ -= text.size();
        --cells_left_;
        current_->cells.push_back(Cell{row, col, std::move(text)});
    }

    void on_mulrk(const Record& r, uint32_t row, uint32_t col) {
        if (r.len <= 5) return;
        const uint32_t last = rd16(r.p + r.len - 2);
        for (uint32_t c = col; c <= last; ++c) {
            const size_t at = 4 + 6 * size_t(c - col) + 2;
            if (at + 4 > r.len) break;
            add(row, c, shown_(rk_value(rd32(r.p + at)), rd16(r.p + at - 2)));
        }
    }

    void on_label(const Record& r, uint32_t row, uint32_t col) {
        if (r.len <= 6) return;
        std::wstring text;
        read_unicode_string(r, 6, text, dialect_);
        add(row, col, std::move(text));
    }

    void on_label_sst(const Record& r, uint32_t row, uint32_t col) {
        if (r.len <= 9) return;
        const uint32_t idx = rd32(r.p + 6);
        add(row, col, idx < sst_.size() ? sst_[idx] : std::wstring());
    }

    // A formula's cached number is its cell; a string result comes in the
    // STRING record behind it.
    void on_formula(const Record& r, uint32_t row, uint32_t col) {
        if (r.len <= 13) return;
        if (rd16(r.p + 12) != 0xFFFF)
            add(row, col, shown_(rd_double(r.p + 6), rd16(r.p + 4)));
        else if (r.p[6] == 0)
            pending_.emplace_back(row, col);
    }

    void on_string(const Record& r) {
        if (r.len <= 2 || pending_.empty()) return;
        std::wstring text;
        read_unicode_string(r, 0, text, dialect_);
        add(pending_.back().first, pending_.back().second, std::move(text));
        pending_.pop_back();
    }

    std::vector<BoundsSheet>& list_;
    const std::vector<std::wstring>& sst_;
    const NumberText& shown_;
    const Dialect& dialect_;
    BoundsSheet* current_ = nullptr;
    size_t next_ = 0;
    size_t chars_left_ = kMaxWorkbookChars;
    size_t cells_left_ = kMaxCellsPerBook;
    std::vector<std::pair<uint32_t, uint32_t>> pending_;  // string formulas awaiting STRING
};

}  // namespace

std::wstring num_to_w(double value) {
    char buf[64];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", value);
    else
        std::snprintf(buf, sizeof buf, "%.6g", value);
    return u16(buf);
}

bool parse_biff(const Bytes& stream, std::vector<Sheet>& sheets, std::string& err, const std::atomic<bool>* cancel,
                Cells cells) {
    Work work(cancel);
    return parse_biff(stream, sheets, err, work, cells);
}

bool parse_biff(const Bytes& stream, std::vector<Sheet>& sheets, std::string& err, Work& work, Cells cells) {
    sheets.clear();

    // The first record tells the version: BIFF2 to BIFF4 have BOF records of
    // their own types, BIFF5 and BIFF8 share one and differ in its version.
    Dialect dialect;
    if (stream.size() >= 6) {
        const uint16_t first = rd16(stream.data());
        if (first == 0x0009 || first == 0x0209 || first == 0x0409) {
            err = kOldBiff;
            return false;
        }
        dialect.biff5 = first == kBof && rd16(stream.data() + 4) == 0x0500;
    }

    Globals g{stream, dialect, {}, {}, false, false, {}};
    g.shown.cells = cells;
    for_each_record(stream, work, [&](const Record& r) { read_global(g, r); });
    if (g.encrypted) {
        err = kEncrypted;
        return false;
    }
    const std::vector<std::wstring> sst = read_sst(g.sst_chunks, work);

    // Sheets come in the order of their substreams, whatever the order of
    // the BOUNDSHEET records.
    std::vector<BoundsSheet>& list = g.list;
    std::stable_sort(list.begin(), list.end(),
                     [](const BoundsSheet& a, const BoundsSheet& b) { return a.pos < b.pos; });
    if (list.empty()) list.push_back(BoundsSheet{0, L"Sheet1", {}});

    CellReader reader(list, sst, g.shown, g.dialect);
    for_each_record(stream, work, [&](const Record& r) { reader.read(r); });
    // A workbook that spent the budget keeps the cells read so far.
    bool any = false;
    size_t budget = kMaxWorkbookCells;
    for (auto& sh : list) {
        if (work.stopped()) break;
        sheets.push_back(Sheet{std::move(sh.name), make_grid(sh.cells, budget)});
        any = any || !sheets.back().rows.empty();
        work.charge(sh.cells.size());
    }
    if (work.stopped()) {
        sheets.clear();
        err = kStopped;
        return false;
    }
    if (!any) {
        err = "未解析到任何单元格";
        return false;
    }
    return true;
}

static bool read_compound(const Bytes& d, std::vector<Sheet>& sheets, std::string& err, Work& work,
                          Cells cells) {
    cfb::CompDoc cd{d};
    if (!cfb::open(cd, err)) return false;
    if (cd.has_stream(L"EncryptedPackage")) {
        err = kEncrypted;
        return false;
    }
    Bytes stream;
    if (!cd.read_stream(L"Workbook", stream) && !cd.read_stream(L"Book", stream)) {
        err = "在 .xls 中找不到 Workbook 流";
        return false;
    }
    return parse_biff(stream, sheets, err, work, cells);
}

bool read_workbook_bytes(const Bytes& bytes, std::vector<Sheet>& sheets, std::string& err,
                         const std::atomic<bool>* cancel, Cells cells) {
    Work work(cancel);
    return read_workbook_bytes(bytes, sheets, err, work, cells);
}

bool read_workbook_bytes(const Bytes& bytes, std::vector<Sheet>& sheets, std::string& err, Work& work,
                         Cells cells) {
    if (cfb::has_signature(bytes)) return read_compound(bytes, sheets, err, work, cells);
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K') return parse_xlsx(bytes, sheets, err, work, cells);
    err = "不是 Excel 文件（.xls / .xlsx）";
    return false;
}

bool read_workbook(const std::wstring& path, std::vector<Sheet>& sheets, std::string& err,
                   const std::atomic<bool>* cancel, Cells cells) {
    Work work(cancel);
    return read_workbook(path, sheets, err, work, cells);
}

bool read_workbook(const std::wstring& path, std::vector<Sheet>& sheets, std::string& err, Work& work,
                   Cells cells) {
    Bytes bytes;
    if (!read_file_bin(path, bytes)) {
        err = "无法读取文件";
        return false;
    }
    return read_workbook_bytes(bytes, sheets, err, work, cells);
}

bool read_first_sheet(const std::wstring& path, Sheet& sheet, std::string& err, const std::atomic<bool>* cancel) {
    Work work(cancel);
    return read_first_sheet(path, sheet, err, work);
}

bool read_first_sheet(const std::wstring& path, Sheet& sheet, std::string& err, Work& work) {
    std::vector<Sheet> sheets;
    if (!read_workbook(path, sheets, err, work)) return false;
    sheet = std::move(sheets.front());
    return true;
}

}  // namespace xls
