/*
 * Turns the bytes of CJK-encoded PDF text into Unicode characters. A packed table set is inflated
 * on first use. For each of four character collections it holds a CID-to-character list and named
 * CMaps, each with code spaces and code ranges. cjk_encoding sorts an encoding name into identity,
 * a Unicode CMap or a named table. cjk_next_code then cuts one code at a time and finds its CID,
 * and cjk_char turns code and CID into a character, 0 when there is none.
 */
#include "text/pdf_cjk.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "archive/zlibwrap.h"
#include "text/pdf_cjk_data.h"

// A space gives the byte count of its codes and, byte by byte, the lowest and highest value; a
// range maps codes lo to hi, inclusive, to cid, cid + 1 and so on.
struct CjkTable {
    struct Space {
        uint32_t bytes, lo, hi;
    };
    struct Range {
        uint32_t lo, hi, cid;
    };
    int collection = 0;
    std::vector<Space> space;
    std::vector<Range> ranges;  // by lo; of equal lo, the later defined last
};

namespace {

// The index in both lists is the collection number that cjk_collection and cjk_encoding give out.
constexpr const char* kOrderings[] = {"GB1", "CNS1", "Japan1", "Korea1"};
constexpr const char* kUnicodePrefixes[] = {"UniGB-", "UniCNS-", "UniJIS-", "UniKS-"};

struct Tables {
    std::vector<std::vector<uint32_t>> chars;  // by collection, by CID
    std::map<std::string, CjkTable, std::less<>> cmaps;
};

// Letters outside the base64 alphabet, padding included, are skipped; a byte comes out as soon as
// eight bits are gathered, so four letters give three bytes.
std::vector<uint8_t> unbase64(const char* s) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (; *s; ++s) {
        const char c = *s;
        int v = c >= 'A' && c <= 'Z' ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+' ? 62 : c == '/' ? 63 : -1;
        if (v < 0) continue;
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return out;
}

// Reads the unsigned LEB128 numbers of the packed tables.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}
    uint32_t next() {
        uint32_t v = 0;
        // Seven bits a byte, lowest first, until a byte without its top bit; at most five bytes
        // are read. Example: 0xAC 0x02 gives 44 + 2 × 128 = 300.
        for (int shift = 0; pos_ < b_.size() && shift < 35; shift += 7) {
            const uint8_t c = b_[pos_++];
            v |= static_cast<uint32_t>(c & 0x7F) << shift;
            if (!(c & 0x80)) break;
        }
        return v;
    }
    int64_t signed_next() {
        const uint32_t z = next();
        // Zigzag order: 0, 1, 2, 3 give 0, -1, 1, -2.
        return z & 1 ? -static_cast<int64_t>(z >> 1) - 1 : static_cast<int64_t>(z >> 1);
    }
    bool ok() const { return pos_ <= b_.size(); }
    std::string text(uint32_t n) {
        n = static_cast<uint32_t>(std::min<size_t>(n, b_.size() - pos_));
        std::string s(b_.begin() + static_cast<std::ptrdiff_t>(pos_), b_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return s;
    }

private:
    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
};

Tables load() {
    Tables t;
    const std::vector<uint8_t> packed = unbase64(kCjkTables);
    std::vector<uint8_t> raw;
    // When the data does not inflate, the tables stay empty and every lookup below comes back 0 or
    // not found.
    if (!z_inflate_auto(packed, raw, kCjkTablesSize)) return t;
    Reader r(raw);
    const uint32_t collections = std::min<uint32_t>(r.next(), 4);
    for (uint32_t c = 0; c < collections; ++c) {
        std::vector<uint32_t> chars(std::min<uint32_t>(r.next(), 1u << 17));
        int64_t prev = 0;
        for (uint32_t& u : chars) {
            // Characters are stored as signed differences: 100, 1, -3 give 100, 101, 98.
            prev += r.signed_next();
            u = static_cast<uint32_t>(prev);
        }
        t.chars.push_back(std::move(chars));
        const uint32_t names = r.next();
        for (uint32_t n = 0; n < names && r.ok(); ++n) {
            std::string name = r.text(r.next());
            CjkTable& cm = t.cmaps[name];
            cm.collection = static_cast<int>(r.next());
            cm.space.resize(std::min<uint32_t>(r.next(), 64));
            for (CjkTable::Space& s : cm.space) s = {r.next(), r.next(), r.next()};
            cm.ranges.resize(std::min<uint32_t>(r.next(), 1u << 20));
            int64_t code = 0, cid = 0;
            for (CjkTable::Range& g : cm.ranges) {
                // Codes and CIDs are differences from the end of the previous range. Example: code
                // step 256, span 3, CID step 10 give 256..259 to 10; then step 2, span 0, CID step
                // 5 give 261..261 to 18.
                r.next();  // the code's length, which the code space already gives
                code += r.signed_next();
                const uint32_t span = r.next();
                cid += r.signed_next();
                g = {static_cast<uint32_t>(code), static_cast<uint32_t>(code + span), static_cast<uint32_t>(cid)};
                code += span;
                cid += span;
            }
            // Stable, so of two ranges with equal lo the later stays after; table_cid, looking
            // backwards, meets it first and it wins.
            std::stable_sort(cm.ranges.begin(), cm.ranges.end(),
                             [](const CjkTable::Range& a, const CjkTable::Range& b) { return a.lo < b.lo; });
        }
    }
    return t;
}

const Tables& tables() {
    // A function-local static is built once, on the first call, even across threads.
    static const Tables t = load();
    return t;
}

bool ends_with(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Whether each byte of the n-byte `code` lies between those of lo and hi.
bool in_space(const CjkTable::Space& s, uint32_t code, uint32_t n) {
    if (s.bytes != n) return false;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t shift = 8 * (n - 1 - k);
        const uint32_t b = code >> shift & 0xFF;
        if (b < (s.lo >> shift & 0xFF) || b > (s.hi >> shift & 0xFF)) return false;
    }
    return true;
}

uint32_t table_cid(const CjkTable& t, uint32_t code) {
    // upper_bound stops at the first range whose lo is past the code; stepping back, the first
    // range whose hi reaches the code gives the CID, else 0. Example: range 256..259 to 10 gives
    // code 258 CID 12.
    auto it = std::upper_bound(t.ranges.begin(), t.ranges.end(), code,
                               [](uint32_t c, const CjkTable::Range& g) { return c < g.lo; });
    // Ranges rarely nest; a short look back finds the one that holds the code.
    for (int k = 0; it != t.ranges.begin() && k < 16; ++k) {
        --it;
        if (code <= it->hi) return it->cid + (code - it->lo);
    }
    return 0;
}

uint32_t read_be(std::string_view b, size_t i, size_t n) {
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k) v = v << 8 | static_cast<unsigned char>(b[i + k]);
    return v;
}

}  // namespace

bool cjk_encoding(std::string_view name, CjkEncoding& out) {
    out = CjkEncoding();
    std::string h(name);
    // A vertical name is looked up as its horizontal twin: "UniGB-UCS2-V" is read as
    // "UniGB-UCS2-H", with vertical set.
    if (ends_with(name, "-V")) {
        out.vertical = true;
        h[h.size() - 1] = 'H';
    }
    if (h == "Identity-H") {
        out.identity = true;
        return true;
    }
    for (int c = 0; c < 4; ++c) {
        std::string_view prefix = kUnicodePrefixes[c];
        if (h.compare(0, prefix.size(), prefix) != 0) continue;
        out.collection = c;
        // UTF16 is tested before UTF32 and UTF8; a Unicode name with none of them gets 2, whose
        // two-byte codes are the characters themselves.
        out.unicode = h.find("UTF16") != std::string::npos ? 16
                      : h.find("UTF32") != std::string::npos ? 32
                      : h.find("UTF8") != std::string::npos ? 8 : 2;
        return true;
    }
    const Tables& t = tables();
    auto it = t.cmaps.find(h);
    // Variants that only add a few codes read as their base.
    if (it == t.cmaps.end() && h == "GBKp-EUC-H") it = t.cmaps.find("GBK-EUC-H");
    if (it == t.cmaps.end()) return false;
    out.table = &it->second;
    out.collection = it->second.collection;
    return true;
}

int cjk_collection(std::string_view ordering) {
    for (int c = 0; c < 4; ++c)
        if (ordering == kOrderings[c]) return c;
    return -1;
}

size_t cjk_next_code(const CjkEncoding& e, std::string_view bytes, size_t i, uint32_t& code, uint32_t& cid) {
    const size_t left = i < bytes.size() ? bytes.size() - i : 0;
    size_t n = 2;
    if (e.table) {
        n = 0;
        // Lengths are tried shortest first; the first that falls in any code space is taken.
        for (uint32_t k = 1; k <= 4 && k <= left && !n; ++k)
            for (const CjkTable::Space& s : e.table->space)
                if (in_space(s, read_be(bytes, i, k), k)) {
                    n = k;
                    break;
                }
        if (!n) n = 1;  // a byte outside the code space stands alone
    } else if (e.unicode == 32) {
        n = 4;
    } else if (e.unicode == 16) {
        const uint32_t unit = left >= 2 ? read_be(bytes, i, 2) : 0;
        // A high surrogate brings its low one along, four bytes in all.
        n = unit >= 0xD800 && unit <= 0xDBFF ? 4 : 2;
    } else if (e.unicode == 8) {
        const unsigned char lead = left ? static_cast<unsigned char>(bytes[i]) : 0;
        // A continuation byte met first is taken alone.
        n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    // 0 means no whole code is left: the string ends, or the code would run past it.
    if (left == 0 || n > left) return 0;
    code = read_be(bytes, i, n);
    cid = e.table ? table_cid(*e.table, code) : code;
    return n;
}

uint32_t cid_char(int collection, uint32_t cid) {
    const Tables& t = tables();
    if (collection < 0 || static_cast<size_t>(collection) >= t.chars.size()) return 0;
    const std::vector<uint32_t>& chars = t.chars[static_cast<size_t>(collection)];
    return cid < chars.size() ? chars[cid] : 0;
}

uint32_t cjk_char(const CjkEncoding& e, uint32_t code, uint32_t cid) {
    switch (e.unicode) {
    case 2: return code;
    case 32: return code <= 0x10FFFF ? code : 0;
    case 16:
        if (code > 0xFFFF) {
            const uint32_t hi = code >> 16, lo = code & 0xFFFF;
            // Example: 0xD83DDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (lo < 0xDC00 || lo > 0xDFFF) return 0;
            return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
        }
        return code;
    case 8: {
        // One to four bytes as UTF-8 spells them; anything else is no character.
        if (code < 0x80) return code;
        // Example: 0xC3A9 gives 3 << 6 | 0x29 = 0xE9.
        if (code <= 0xFFFF) return (code >> 8 & 0x1F) << 6 | (code & 0x3F);
        if (code <= 0xFFFFFF) return (code >> 16 & 0x0F) << 12 | (code >> 8 & 0x3F) << 6 | (code & 0x3F);
        return (code >> 24 & 0x07) << 18 | (code >> 16 & 0x3F) << 12 | (code >> 8 & 0x3F) << 6 | (code & 0x3F);
    }
    // Identity and table encodings go through the collection's CID list, where an unknown
    // collection or a CID past the list gives 0.
    default: return cid_char(e.collection, cid);
    }
}
