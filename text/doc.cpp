#include "text/doc.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/cp1252.h"
#include "text/legacy.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Word 97 writes FIBs from this version on; smaller ones are Word 6/95 and older.
constexpr uint16_t kFirstWord97Fib = 0xC1;
constexpr uint16_t kFEncrypted = 0x0100;
constexpr uint16_t kFWhichTblStm = 0x0200;
// Character positions decoded in all, over every piece: overlapping pieces
// must not multiply the work.
constexpr uint64_t kMaxChars = uint64_t(32) << 20;
constexpr size_t kMaxFieldDepth = 256;

// Turns document characters into text units: marks become line breaks and
// tabs, field instructions and object anchors are left out.
struct Decoder {
    std::vector<uint16_t> out;
    // One entry per open field: true while its instruction is being read.
    std::vector<bool> fields;
    size_t hidden = 0;  // open fields in their instruction part
    uint16_t prev = 0;

    void put(uint16_t c) {
        const uint16_t before = prev;
        prev = c;
        switch (c) {
        case 0x13:
            if (fields.size() < kMaxFieldDepth) {
                fields.push_back(true);
                ++hidden;
            }
            return;
        case 0x14:
            if (!fields.empty() && fields.back()) {
                fields.back() = false;
                --hidden;
            }
            return;
        case 0x15:
            if (!fields.empty()) {
                if (fields.back()) --hidden;
                fields.pop_back();
            }
            return;
        default:
            break;
        }
        if (hidden > 0) return;
        switch (c) {
        case 0x0D:
        case 0x0B:
        case 0x0C:
        case 0x0E:
            out.push_back('\n');
            return;
        case 0x07:
            // A cell mark right behind another is the row's own end mark.
            out.push_back(before == 0x07 ? '\n' : '\t');
            return;
        case 0x09:
            out.push_back('\t');
            return;
        case 0x1E:
            out.push_back('-');
            return;
        case 0xA0:
            out.push_back(' ');
            return;
        default:
            // Pictures, drawn objects, note marks and other anchors.
            if (c >= 0x20) out.push_back(c);
        }
    }
};

struct Fib {
    uint16_t flags = 0;
    uint64_t ccp_total = 0;  // characters of all stories
    uint32_t fc_clx = 0;
    uint32_t lcb_clx = 0;
};

// The FIB's counts sit behind two variable arrays whose sizes it gives
// itself; each is checked against the stream.
bool read_fib(const Bytes& wd, Fib& fib) {
    if (wd.size() < 34) return false;
    fib.flags = rd16(wd.data() + 0x0A);
    const size_t csw = rd16(wd.data() + 32);
    const size_t lw_count_at = 34 + 2 * csw;
    if (lw_count_at + 2 > wd.size()) return false;
    const size_t cslw = rd16(wd.data() + lw_count_at);
    const size_t lw_at = lw_count_at + 2;
    // ccpText … ccpHdrTxbx are the 4th to the 11th long.
    if (cslw < 11 || lw_at + 4 * cslw + 2 > wd.size()) return false;
    for (size_t i = 3; i <= 10; ++i) fib.ccp_total += rd32(wd.data() + lw_at + 4 * i);
    const size_t fc_count_at = lw_at + 4 * cslw;
    const size_t pairs = rd16(wd.data() + fc_count_at);
    const size_t clx_at = fc_count_at + 2 + 8 * 33;
    if (pairs < 34 || clx_at + 8 > wd.size()) return false;
    fib.fc_clx = rd32(wd.data() + clx_at);
    fib.lcb_clx = rd32(wd.data() + clx_at + 4);
    return true;
}

// The piece table inside the CLX: skips the property runs before it.
bool find_piece_table(const Bytes& table, const Fib& fib, size_t& at, size_t& len) {
    if (uint64_t(fib.fc_clx) + fib.lcb_clx > table.size()) return false;
    size_t pos = fib.fc_clx;
    const size_t end = size_t(fib.fc_clx) + fib.lcb_clx;
    while (pos < end) {
        if (table[pos] == 0x01) {
            if (pos + 3 > end) return false;
            pos += 3 + rd16(table.data() + pos + 1);
        } else if (table[pos] == 0x02) {
            if (pos + 5 > end) return false;
            len = rd32(table.data() + pos + 1);
            at = pos + 5;
            return len <= end - at && len >= 16;
        } else {
            return false;
        }
    }
    return false;
}

void decode_pieces(const Bytes& wd, const Bytes& table, size_t at, size_t len, uint64_t cp_end,
                   Decoder& dec, Work& work) {
    const size_t n = (len - 4) / 12;
    const uint8_t* cps = table.data() + at;
    const uint8_t* pcds = cps + 4 * (n + 1);
    uint64_t budget = kMaxChars;
    // Each piece ends where the next begins: one that ends before it begins
    // ends the table, so it cannot run in circles.
    for (size_t i = 0; i < n && budget > 0; ++i) {
        const uint32_t cp0 = rd32(cps + 4 * i);
        const uint32_t cp1 = rd32(cps + 4 * i + 4);
        if (cp1 <= cp0 || cp0 >= cp_end) break;
        uint64_t count = std::min<uint64_t>({uint64_t(cp1) - cp0, cp_end - cp0, budget});
        const uint32_t raw = rd32(pcds + 8 * i + 2);
        const bool compressed = (raw & 0x40000000u) != 0;
        const uint64_t fc = raw & 0x3FFFFFFFu;
        const uint64_t start = compressed ? fc / 2 : fc;
        if (!work.charge(16)) break;
        if (start >= wd.size()) continue;
        count = std::min<uint64_t>(count, (wd.size() - start) / (compressed ? 1 : 2));
        if (!work.charge(count)) break;
        budget -= count;
        const uint8_t* p = wd.data() + start;
        for (uint64_t k = 0; k < count; ++k) {
            if (compressed) {
                const uint8_t b = p[k];
                dec.put(cp1252_char(b));  // compressed pieces are code page 1252
            } else {
                dec.put(rd16(p + 2 * k));
            }
        }
    }
}

}  // namespace

ExtractResult doc_text(const Bytes& wd, const Bytes& table, Work* work) {
    Work own;
    Work& w = work ? *work : own;
    ExtractResult r;
    if (wd.size() < 4 || rd16(wd.data()) != 0xA5EC) {
        r.note = kDamagedNote;
        return r;
    }
    if (rd16(wd.data() + 2) < kFirstWord97Fib) {
        r.note = kOldFormatNote;
        return r;
    }
    Fib fib;
    if (!read_fib(wd, fib)) {
        r.note = kDamagedNote;
        return r;
    }
    if (fib.flags & kFEncrypted) {
        r.note = kEncryptedNote;
        return r;
    }
    size_t at = 0, len = 0;
    if (!find_piece_table(table, fib, at, len)) {
        r.note = kDamagedNote;
        return r;
    }
    Decoder dec;
    decode_pieces(wd, table, at, len, fib.ccp_total, dec, w);
    r.text = utf16_to_utf8(dec.out.data(), dec.out.size());
    r.ok = true;
    return r;
}

ExtractResult from_doc(const cfb::CompDoc& cd, Work* work) {
    Bytes wd, table;
    cd.read_stream(L"WordDocument", wd);
    const bool one_table = wd.size() >= 12 && (rd16(wd.data() + 0x0A) & kFWhichTblStm) != 0;
    cd.read_stream(one_table ? L"1Table" : L"0Table", table);
    return doc_text(wd, table, work);
}
