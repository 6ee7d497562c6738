#include "text/pdf.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <cstdlib>

#include "archive/zlibwrap.h"

namespace {

constexpr size_t npos = std::string_view::npos;

// Page processing stops once the text passes this size.
constexpr size_t kMaxText = 67108864;
// Bounds for hostile files that make many objects share one huge stream or
// overlap the objects of an object stream: total stream bytes decoded for one
// document, bodies unpacked from object streams, and one page's content.
constexpr uint64_t kMaxDecoded = 4ull * kMaxInflate;
constexpr uint64_t kMaxPacked = 2ull * kMaxInflate;
constexpr size_t kMaxPageContent = kMaxInflate;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Whitespace around an object header.
bool is_header_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Whitespace inside a dictionary.
bool is_dict_ws(char c) { return c == ' ' || c == '\n' || c == '\r'; }
// isspace of the C locale, the same in both builds.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Decimal digits as an int, saturating where atoi would overflow.
int to_int(std::string_view digits) {
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(v);
}

size_t skip_dict_ws(std::string_view s, size_t i) {
    while (i < s.size() && is_dict_ws(s[i])) ++i;
    return i;
}

size_t digits_end(std::string_view s, size_t i) {
    while (i < s.size() && is_digit(s[i])) ++i;
    return i;
}

// The object number of an "n g obj" header whose keyword starts at `at`.
bool header_before(std::string_view s, size_t at, int& num) {
    size_t i = at;
    while (i > 0 && is_header_ws(s[i - 1])) --i;
    size_t j = i;
    while (j > 0 && is_digit(s[j - 1])) --j;
    if (j == i) return false;
    i = j;
    while (j > 0 && is_header_ws(s[j - 1])) --j;
    if (j == i) return false;
    i = j;
    while (j > 0 && is_digit(s[j - 1])) --j;
    if (j == i) return false;
    num = to_int(s.substr(j, i - j));
    return true;
}

// "n g R" starting at `i` (after a key): the object number, or -1.
int ref_at(std::string_view s, size_t i) {
    i = skip_dict_ws(s, i);
    size_t e = digits_end(s, i);
    if (e == i) return -1;
    int num = to_int(s.substr(i, e - i));
    i = skip_dict_ws(s, e);
    e = digits_end(s, i);
    if (e == i) return -1;
    i = skip_dict_ws(s, e);
    if (i >= s.size() || s[i] != 'R') return -1;
    return num;
}

// The integer after the first `key`: whitespace, an optional minus, digits; else -1.
long long dict_int(std::string_view s, std::string_view key) {
    size_t k = s.find(key);
    if (k == npos) return -1;
    size_t i = skip_dict_ws(s, k + key.size());
    bool neg = i < s.size() && s[i] == '-';
    if (neg) ++i;
    size_t e = digits_end(s, i);
    if (e == i) return -1;
    long long v = to_int(s.substr(i, e - i));
    return neg ? -v : v;
}

std::string_view as_view(const std::vector<uint8_t>& v) {
    return {reinterpret_cast<const char*>(v.data()), v.size()};
}

}  // namespace

std::string_view PdfDoc::range_view(const ObjRange& r) const {
    return as_view(data).substr(static_cast<size_t>(r.start), static_cast<size_t>(r.end - r.start));
}

std::string_view PdfDoc::body_view(int num) const {
    auto p = packed.find(num);
    if (p != packed.end()) return p->second;
    auto i = index.find(num);
    if (i != index.end()) return range_view(objs[i->second]);
    return {};
}

std::string PdfDoc::body(int num) const { return std::string(body_view(num)); }

bool PdfDoc::stream(int num, std::string& out) {
    if (decoded > kMaxDecoded) return false;
    if (!extract_stream_bytes(body_view(num), out)) return false;
    decoded += out.size();
    return true;
}

void PdfDoc::scan() {
    objs.clear();
    index.clear();
    packed.clear();
    const std::string_view s = as_view(data);

    size_t pos = 0;
    while (pos < s.size()) {
        size_t k = s.find("obj", pos);
        if (k == npos) break;
        int num = 0;
        if (!header_before(s, k, num)) {
            pos = k + 3;
            continue;
        }
        size_t start = k + 3;
        size_t e = s.find("endobj", start);
        objs.push_back({num, static_cast<int64_t>(start), static_cast<int64_t>(e == npos ? s.size() : e)});
        index[num] = objs.size() - 1;
        if (e == npos) break;
        pos = e + 6;
    }

    uint64_t unpacked = 0;
    for (const ObjRange& r : objs) {
        if (decoded > kMaxDecoded || unpacked > kMaxPacked) break;
        std::string_view b = range_view(r);
        if (b.find("/ObjStm") == npos) continue;
        long long n = dict_int(b, "/N"), first = dict_int(b, "/First");
        if (n <= 0 || first <= 0) continue;
        std::string st;
        if (!extract_stream_bytes(b, st)) continue;
        decoded += st.size();
        const long long len = static_cast<long long>(st.size());

        // The header: pairs of object number and offset relative to /First.
        const size_t head = static_cast<size_t>(std::min(first, len));
        const size_t want = static_cast<size_t>(2 * n);
        std::vector<int> ints;
        for (size_t i = 0; i < head && ints.size() < want;) {
            if (!is_digit(st[i])) {
                ++i;
                continue;
            }
            size_t e = i;
            while (e < head && is_digit(st[e])) ++e;
            if (e == head) break;
            ints.push_back(to_int(std::string_view(st).substr(i, e - i)));
            i = e;
        }
        const long long pairs = static_cast<long long>(ints.size() / 2);
        for (long long k = 0; k < n && k < pairs; ++k) {
            long long start = first + ints[2 * k + 1];
            long long end = len;
            if (k + 1 < n) {
                if (k + 1 < pairs) end = std::min(first + ints[2 * k + 3], len);
                if (start >= end) continue;
            } else if (start >= end) {
                break;
            }
            unpacked += static_cast<uint64_t>(end - start);
            if (unpacked > kMaxPacked) break;
            packed[ints[2 * k]] = st.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        }
    }
}

int dict_ref(std::string_view dict, std::string_view key, size_t from) {
    if (from > dict.size()) return -1;
    size_t k = dict.find(key, from);
    if (k == npos) return -1;
    return ref_at(dict, k + key.size());
}

bool extract_stream_bytes(std::string_view body, std::string& out) {
    size_t k = body.find("stream");
    if (k == npos) return false;
    size_t start = k + 6;
    if (start < body.size() && body[start] == '\r') ++start;
    if (start < body.size() && body[start] == '\n') ++start;
    size_t e = body.rfind("endstream");
    if (e == npos || e < start) return false;
    // Compressed data may itself end in CR or LF bytes (the Adler-32 check
    // does in one stream of a hundred), so the line ends before endstream are
    // dropped only from data that does not inflate; zlib ignores what follows
    // the end of its stream.
    std::string_view full = body.substr(start, e - start);
    std::vector<uint8_t> inflated;
    if (z_inflate_auto(reinterpret_cast<const uint8_t*>(full.data()), full.size(), inflated, kMaxInflate)) {
        out.assign(reinterpret_cast<const char*>(inflated.data()), inflated.size());
        return true;
    }
    size_t end = e;
    while (end > start && (body[end - 1] == '\n' || body[end - 1] == '\r')) --end;
    out.assign(body.substr(start, end - start));
    return true;
}

namespace {

// Windows-1252 for 0x80..0xFF; its five undefined positions keep their value.
constexpr uint16_t WINANSI[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
uint32_t join_surrogates(uint32_t hi, uint32_t lo) { return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00); }

// One decoded character; a surrogate standing alone is not a character.
void emit(std::string& out, uint32_t cp) {
    append_utf16be(out, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp);
}

// strtoul(s, 16) with a 32-bit unsigned long, as on Windows, so that both
// builds read an oversized code alike: saturated, not cut to its low bits.
uint32_t hex_ul(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && is_space(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (s.size() - i >= 3 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && hex_value(s[i + 2]) >= 0)
        i += 2;
    uint64_t v = 0;
    for (; i < s.size() && hex_value(s[i]) >= 0; ++i) {
        v = v * 16 + static_cast<uint64_t>(hex_value(s[i]));
        if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return neg ? static_cast<uint32_t>(0 - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
}

// A destination: the first UTF-16 unit of its hex digits, joined with the
// second when the two form a surrogate pair. Fewer than four digits: none.
bool dest_value(std::string_view s, uint32_t& value) {
    uint32_t units[2] = {0, 0};
    int digits = 0;
    for (size_t i = 0; i < s.size() && digits < 8; ++i) {
        int h = hex_value(s[i]);
        if (h < 0) continue;
        units[digits / 4] = units[digits / 4] * 16 + static_cast<uint32_t>(h);
        ++digits;
    }
    if (digits < 4) return false;
    value = units[0];
    if (digits == 8 && is_high_surrogate(units[0]) && is_low_surrogate(units[1]))
        value = join_surrogates(units[0], units[1]);
    return true;
}

// The text inside the next <...> at or after `q`; `q` moves past it.
bool next_angle(std::string_view s, size_t& q, std::string_view& inner) {
    size_t lt = s.find('<', q);
    if (lt == npos) return false;
    size_t gt = s.find('>', lt + 1);
    if (gt == npos) return false;
    inner = s.substr(lt + 1, gt - lt - 1);
    q = gt + 1;
    return true;
}

// Later assignments overwrite earlier ones code by code, without expanding
// ranges into single codes.
class CMapBuilder {
public:
    void assign(uint32_t lo, uint32_t hi, uint32_t base) {
        auto it = m_.lower_bound(lo);
        if (it != m_.begin()) {
            auto pv = std::prev(it);
            const uint32_t plo = pv->first;
            const Seg s = pv->second;
            if (s.hi >= lo) {
                pv->second.hi = lo - 1;
                if (s.hi > hi) m_.emplace(hi + 1, Seg{s.hi, s.base + (hi + 1 - plo)});
            }
        }
        it = m_.lower_bound(lo);
        while (it != m_.end() && it->first <= hi) {
            const uint32_t slo = it->first;
            const Seg s = it->second;
            it = m_.erase(it);
            if (s.hi > hi) {
                m_.emplace(hi + 1, Seg{s.hi, s.base + (hi + 1 - slo)});
                break;
            }
        }
        m_.emplace(lo, Seg{hi, base});
    }
    std::vector<CMap::Seg> segs() const {
        std::vector<CMap::Seg> v;
        v.reserve(m_.size());
        for (const auto& [lo, s] : m_) v.push_back({lo, s.hi, s.base});
        return v;
    }

private:
    struct Seg {
        uint32_t hi, base;
    };
    std::map<uint32_t, Seg> m_;
};

void parse_bfchar(std::string_view sec, CMapBuilder& b) {
    size_t q = 0;
    std::string_view src, dst;
    while (next_angle(sec, q, src) && next_angle(sec, q, dst)) {
        uint32_t v;
        if (!dest_value(dst, v)) continue;
        uint32_t code = hex_ul(src);
        b.assign(code, code, v);
    }
}

void parse_bfrange(std::string_view sec, CMapBuilder& b) {
    size_t q = 0;
    std::string_view slo, shi;
    while (next_angle(sec, q, slo) && next_angle(sec, q, shi)) {
        const uint32_t lo = hex_ul(slo), hi = hex_ul(shi);
        if (hi < lo || hi - lo > 0xFFFF) continue;
        size_t d = sec.find_first_of("<[", q);
        if (d == npos) return;
        if (sec[d] == '<') {
            std::string_view dst;
            q = d;
            if (!next_angle(sec, q, dst)) return;
            uint32_t base;
            if (dest_value(dst, base)) b.assign(lo, hi, base);
            continue;
        }
        size_t close = sec.find(']', d + 1);
        if (close == npos) close = sec.size();
        std::string_view arr = sec.substr(d + 1, close - d - 1), el;
        size_t r = 0;
        for (uint64_t code = lo; code <= hi && next_angle(arr, r, el); ++code) {
            uint32_t v;
            if (dest_value(el, v)) b.assign(static_cast<uint32_t>(code), static_cast<uint32_t>(code), v);
        }
        q = std::min(close + 1, sec.size());
    }
}

// Text of a string cut into `width`-byte codes; `score` = percent of codes found.
std::string decode_codes(std::string_view bytes, const CMap& cmap, int width, int& score) {
    std::string out;
    const size_t codes = bytes.size() / static_cast<size_t>(width);
    size_t hits = 0;
    for (size_t i = 0; i < codes; ++i) {
        uint32_t code = 0;
        for (int k = 0; k < width; ++k) code = code << 8 | static_cast<unsigned char>(bytes[i * width + k]);
        uint32_t v;
        if (cmap.lookup(code, v)) {
            emit(out, v);
            ++hits;
        } else {
            out += '?';
        }
    }
    score = codes ? static_cast<int>(hits * 100 / codes) : 0;
    return out;
}

void append_winansi(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80)
            out += c;
        else
            append_utf16be(out, WINANSI[u - 0x80]);
    }
}

}  // namespace

bool CMap::lookup(uint32_t code, uint32_t& value) const {
    auto it = std::upper_bound(segs_.begin(), segs_.end(), code,
                               [](uint32_t c, const Seg& s) { return c < s.lo; });
    if (it == segs_.begin()) return false;
    --it;
    if (code > it->hi) return false;
    value = it->base + (code - it->lo);
    return true;
}

uint64_t CMap::count() const {
    uint64_t n = 0;
    for (const Seg& s : segs_) n += uint64_t{s.hi} - s.lo + 1;
    return n;
}

CMap parse_cmap(std::string_view text) {
    CMapBuilder b;
    for_each_section(text, "beginbfchar", "endbfchar", [&](std::string_view sec) { parse_bfchar(sec, b); });
    for_each_section(text, "beginbfrange", "endbfrange", [&](std::string_view sec) { parse_bfrange(sec, b); });
    CMap m;
    m.segs_ = b.segs();
    return m;
}

int cmap_width(const CMap& cmap) {
    uint32_t top = cmap.max_code();
    return top <= 0xFF ? 1 : top <= 0xFFFF ? 2 : top <= 0xFFFFFF ? 3 : 4;
}

std::string decode_pdf_string(std::string_view bytes, const CMap* cmap, int width) {
    std::string out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        const size_t units = (bytes.size() - 2) / 2;
        auto unit = [&](size_t i) {
            return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) << 8 |
                                         static_cast<unsigned char>(bytes[3 + 2 * i]));
        };
        for (size_t i = 0; i < units; ++i) {
            uint32_t u = unit(i);
            if (is_high_surrogate(u) && i + 1 < units && is_low_surrogate(unit(i + 1))) {
                emit(out, join_surrogates(u, unit(i + 1)));
                ++i;
            } else {
                emit(out, u);
            }
        }
        return out;
    }
    if (cmap && !cmap->empty()) {
        const int first = std::clamp(width, 1, 4);
        int best_score = -1;
        std::string best;
        for (int w : {first, 1, 2, 3, 4}) {
            if (w != first && bytes.size() % static_cast<size_t>(w) != 0) continue;
            if (w == first && best_score >= 0) continue;
            int score = 0;
            std::string t = decode_codes(bytes, *cmap, w, score);
            if (score > best_score) {
                best_score = score;
                best.swap(t);
            }
        }
        if (best_score >= 40) return best;
    }
    append_winansi(out, bytes);
    return out;
}

bool TokenReader::find_gt(size_t from, size_t& at) {
    if (gt_none_) return false;
    if (!gt_known_ || gt_ < from) {
        size_t g = s_.find('>', from);
        if (g == npos) {
            gt_none_ = true;
            return false;
        }
        gt_ = g;
        gt_known_ = true;
    }
    at = gt_;
    return true;
}

// A literal string from its "(": nested parentheses belong to it, escapes
// are resolved, and an unterminated one ends with the text.
void TokenReader::read_literal(Tok& t) {
    const size_t n = s_.size();
    t.kind = 0;
    ++pos_;
    int depth = 1;
    while (pos_ < n) {
        size_t stop = s_.find_first_of("\\()", pos_);
        if (stop == npos) stop = n;
        t.text.append(s_.substr(pos_, stop - pos_));
        pos_ = stop;
        if (pos_ >= n) return;
        const char d = s_[pos_];
        if (d == '(') {
            ++depth;
            t.text += d;
            ++pos_;
        } else if (d == ')') {
            ++pos_;
            if (--depth == 0) return;
            t.text += d;
        } else if (pos_ + 1 >= n) {
            pos_ = n;
        } else {
            read_escape(t);
        }
    }
}

// The escape at a backslash: octal digits give one byte, a digit 8 or 9
// gives a zero byte and stays in the text, any other byte stands for itself.
void TokenReader::read_escape(Tok& t) {
    const size_t n = s_.size();
    const char e = s_[pos_ + 1];
    if (e >= '0' && e <= '7') {
        int v = 0;
        size_t k = pos_ + 1;
        for (int m = 0; m < 3 && k < n && s_[k] >= '0' && s_[k] <= '7'; ++m, ++k) v = v * 8 + (s_[k] - '0');
        t.text += static_cast<char>(v & 0xFF);
        pos_ = k;
        return;
    }
    if (e == '8' || e == '9') {
        t.text += '\0';
        pos_ += 1;
        return;
    }
    switch (e) {
    case 'n': t.text += '\n'; break;
    case 'r': t.text += '\r'; break;
    case 't': t.text += '\t'; break;
    case 'b': t.text += '\b'; break;
    case 'f': t.text += '\f'; break;
    default: t.text += e; break;
    }
    pos_ += 2;
}

// A hex string from its "<" to the ">" at `gt`: other bytes are ignored and
// an odd digit count gets a trailing 0.
void TokenReader::read_hex(size_t gt, Tok& t) {
    t.kind = 1;
    int hi = -1;
    for (size_t k = pos_ + 1; k < gt; ++k) {
        int h = hex_value(s_[k]);
        if (h < 0) continue;
        if (hi < 0) {
            hi = h;
        } else {
            t.text += static_cast<char>(hi << 4 | h);
            hi = -1;
        }
    }
    if (hi >= 0) t.text += static_cast<char>(hi << 4);
    pos_ = gt + 1;
}

// The bytes up to a delimiter or whitespace, from `from` on.
std::string_view TokenReader::run_from(size_t from) {
    pos_ = from;
    while (pos_ < s_.size() && !is_delim(static_cast<unsigned char>(s_[pos_])) && !is_space(s_[pos_])) ++pos_;
    return s_.substr(from, pos_ - from);
}

bool TokenReader::next(Tok& t) {
    const size_t n = s_.size();
    t.text.clear();
    t.num = 0;
    t.is_int = false;
    auto keyword = [&](size_t len) {
        t.kind = 4;
        t.text.assign(s_.substr(pos_, len));
        pos_ += len;
        return true;
    };
    for (;;) {
        while (pos_ < n) {
            if (is_space(s_[pos_])) {
                ++pos_;
            } else if (s_[pos_] == '%') {
                while (pos_ < n && s_[pos_] != '\r' && s_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
        if (pos_ >= n) return false;
        const char c = s_[pos_];
        const char next = pos_ + 1 < n ? s_[pos_ + 1] : '\0';

        if (c == '(') {
            read_literal(t);
            return true;
        }
        if (c == '<' || c == '>') {
            if (next == c) return keyword(2);
            size_t gt;
            if (c == '>' || !find_gt(pos_ + 1, gt)) {
                ++pos_;
                continue;
            }
            read_hex(gt, t);
            return true;
        }
        if (c == '[' || c == ']' || c == '{' || c == '}') return keyword(1);
        if (c == '/') {
            t.kind = 3;
            t.text.assign(run_from(pos_ + 1));
            return true;
        }
        if (is_digit(c) || ((c == '.' || c == '+' || c == '-') && (is_digit(next) || next == '.'))) {
            size_t b = pos_;
            if (c == '+' || c == '-') ++pos_;
            while (pos_ < n && (is_digit(s_[pos_]) || s_[pos_] == '.')) ++pos_;
            t.kind = 2;
            t.text.assign(s_.substr(b, pos_ - b));
            t.is_int = t.text.find('.') == std::string::npos;
            t.num = std::strtod(t.text.c_str(), nullptr);
            return true;
        }
        t.kind = 4;
        t.text.assign(run_from(pos_));
        if (t.text.empty()) ++pos_;  // a stray ')'
        return true;
    }
}

std::vector<Tok> tokenize_content(std::string_view text) {
    std::vector<Tok> out;
    TokenReader rd(text);
    Tok t;
    while (rd.next(t)) out.push_back(t);
    return out;
}

namespace {

struct FontInfo {
    CMap cmap;
    int width = 1;
};
using FontTable = std::map<std::string, const FontInfo*, std::less<>>;

bool is_string(const Tok& t) { return t.kind == 0 || t.kind == 1; }
bool is_keyword(const Tok& t, std::string_view k) { return t.kind == 4 && t.text == k; }

enum class TypeTest { none, page, pages };

// What the first /Type of a body names.
TypeTest type_of(std::string_view body) {
    size_t k = body.find("/Type");
    if (k == npos) return TypeTest::none;
    std::string_view v = body.substr(skip_dict_ws(body, k + 5));
    if (v.substr(0, 6) == "/Pages") return TypeTest::pages;
    if (v.substr(0, 5) == "/Page") return TypeTest::page;
    return TypeTest::none;
}

// The elements of the array a "TJ" shows, kept from the last "[" on: strings
// and the wide gaps (-100 or less) that read as a space. Other tokens show
// nothing and are not kept.
class ArrayElems {
public:
    void clear() {
        pool_.clear();
        items_.clear();
    }
    void add_string(std::string_view s) {
        pool_ += s;
        items_.push_back(pool_.size());
    }
    void add_space() { items_.push_back(kSpace); }
    template <class F>
    bool visit(F f) const {
        size_t from = 0;
        for (uint64_t end : items_) {
            if (end == kSpace) {
                if (!f(std::string_view(), true)) return false;
                continue;
            }
            if (!f(std::string_view(pool_).substr(from, end - from), false)) return false;
            from = end;
        }
        return true;
    }

private:
    static constexpr uint64_t kSpace = UINT64_MAX;
    std::string pool_;
    std::vector<uint64_t> items_;
};

// Walks the text operators of one page's content and appends what they show
// to `out`, stopping once `out` passes `room` bytes.
class PageWalk {
public:
    PageWalk(const FontTable& fonts, std::string& out, size_t room) : fonts_(fonts), out_(out), room_(room) {}

    void run(std::string_view content) {
        // An array element is shown once in any sane stream; arrays that share
        // their elements over and over ("] TJ ] TJ ...") end the walk once they
        // have cost more than the content itself.
        uint64_t budget = content.size();
        TokenReader rd(content);
        Tok t, p1, p2;
        for (size_t i = 0; rd.next(t); ++i) {
            if (t.kind == 4) {
                const std::string& op = t.text;
                if (op == "Tf") {
                    if (i >= 2 && p2.kind == 3 && p1.kind == 2) set_font(p2.text);
                } else if (op == "BT" || op == "ET" || op == "Td" || op == "TD" || op == "T*" || op == "Tm") {
                    line_break();
                } else if (op == "Tj" || op == "'" || op == "\"") {
                    if (i >= 1 && is_string(p1)) show(p1.text);
                    trailing_space();
                } else if (op == "TJ") {
                    if (i >= 1 && is_keyword(p1, "]")) {
                        if (!show_array(budget)) return;
                    } else if (i >= 1 && is_string(p1)) {
                        show(p1.text);
                    }
                    trailing_space();
                }
                if (out_.size() > room_) return;
            }
            if (i >= 1) {
                if (is_keyword(t, "["))
                    elems_.clear();
                else if (is_string(t) && !t.text.empty())
                    elems_.add_string(t.text);
                else if (t.kind == 2 && t.num <= -100)
                    elems_.add_space();
            }
            std::swap(p2, p1);
            std::swap(p1, t);
        }
    }

private:
    void line_break() {
        if (!out_.empty() && out_.back() != '\n') out_ += '\n';
    }
    void trailing_space() {
        if (!out_.empty() && out_.back() != '\n') out_ += ' ';
    }
    void set_font(std::string_view name) {
        auto it = fonts_.find(name);
        font_ = it == fonts_.end() ? nullptr : it->second;
    }
    void show(std::string_view bytes) {
        out_ += font_ ? decode_pdf_string(bytes, &font_->cmap, font_->width) : decode_pdf_string(bytes, nullptr, 2);
    }
    bool show_array(uint64_t& budget) {
        return elems_.visit([&](std::string_view s, bool space) {
            const uint64_t cost = s.size() + 1;
            if (cost > budget) return false;
            budget -= cost;
            if (space)
                out_ += ' ';
            else
                show(s);
            return out_.size() <= room_;
        });
    }

    const FontTable& fonts_;
    std::string& out_;
    const size_t room_;
    const FontInfo* font_ = nullptr;
    ArrayElems elems_;
};

// The document's pages in file order. Shared objects (resources, font
// dictionaries, fonts, CMaps) and repeated pages are worked out once: the
// answer depends only on the object number, and hostile files repeat them.
class PdfText {
public:
    explicit PdfText(PdfDoc& doc) : doc_(doc) {}

    std::vector<int> list_pages() const {
        std::vector<int> pages;
        for (const ObjRange& r : doc_.objs)
            if (type_of(doc_.range_view(r)) == TypeTest::page) pages.push_back(r.num);
        for (const auto& [num, b] : doc_.packed)
            if (type_of(b) == TypeTest::page) pages.push_back(num);
        if (pages.empty())
            for (const ObjRange& r : doc_.objs) pages.push_back(r.num);
        return pages;
    }

    std::string run() {
        std::string text;
        int shown = 0;
        for (int num : list_pages()) {
            if (doc_.decoded > kMaxDecoded) break;
            auto [memo, fresh] = memo_.try_emplace(num);
            if (fresh) {
                std::string page;
                memo->second.shown = page_text(num, kMaxText - text.size(), page);
                if (memo->second.shown) {
                    append_separator(text, ++shown);
                    memo->second.off = text.size();
                    memo->second.len = page.size();
                    text += page;
                    text += '\n';
                }
            } else if (memo->second.shown) {
                std::string page = text.substr(memo->second.off, memo->second.len);
                append_separator(text, ++shown);
                text += page;
                text += '\n';
            }
            if (text.size() > kMaxText) break;
        }
        return text;
    }

private:
    struct Memo {
        bool shown = false;
        size_t off = 0, len = 0;
    };

    static void append_separator(std::string& text, int n) {
        text += "----- 第 ";
        text += std::to_string(n);
        text += " 页 -----\n";
    }

    // False when the page shows nothing: not a page, or no content.
    bool page_text(int num, size_t room, std::string& out) {
        std::string_view page = doc_.body_view(num);
        if (page.empty() || type_of(page) == TypeTest::none) return false;
        std::string content = page_content(page);
        if (content.empty()) return false;

        // Resources inherited from the page tree are not looked up.
        FontTable own;
        const FontTable* fonts;
        int res = dict_ref(page, "/Resources", 0);
        if (res >= 0) {
            auto it = res_tables_.find(res);
            if (it == res_tables_.end()) it = res_tables_.emplace(res, fonts_of(doc_.body_view(res), nullptr)).first;
            fonts = it->second;
        } else {
            fonts = fonts_of(page, &own);
        }
        PageWalk(*fonts, out, room).run(content);
        return true;
    }

    std::string page_content(std::string_view page) {
        std::string content, s;
        size_t c = page.find("/Contents");
        if (c == npos) return content;
        size_t p = skip_dict_ws(page, c + 9);
        if (p < page.size() && page[p] == '[') {
            size_t e = page.find(']', p);
            if (e == npos) e = page.size();
            for (size_t i = p + 1; i < e && content.size() < kMaxPageContent;) {
                if (!is_digit(page[i])) {
                    ++i;
                    continue;
                }
                size_t j = digits_end(page, i);
                if (doc_.stream(to_int(page.substr(i, j - i)), s)) content += s;
                content += '\n';
                i = j;
            }
        } else {
            int num = dict_ref(page, "/Contents", 0);
            if (num >= 0 && doc_.stream(num, s)) content.swap(s);
        }
        return content;
    }

    // The fonts of a resources text: its font dictionary follows "/Font"
    // inline or is the object named there. A table not kept for an object
    // goes to `own` when given.
    const FontTable* fonts_of(std::string_view res, FontTable* own) {
        size_t f = res.find("/Font");
        std::string_view dict = f == npos ? std::string_view() : res.substr(f);
        int num = dict_ref(dict, "/Font", 0);
        if (num < 0) {
            if (own) {
                *own = build_table(dict);
                return own;
            }
            tables_.push_back(build_table(dict));
            return &tables_.back();
        }
        auto it = dict_tables_.find(num);
        if (it == dict_tables_.end()) {
            tables_.push_back(build_table(doc_.body_view(num)));
            it = dict_tables_.emplace(num, &tables_.back()).first;
        }
        return it->second;
    }

    FontTable build_table(std::string_view dict) {
        FontTable table;
        for (size_t p = dict.find('/'); p != npos; p = dict.find('/', p + 1)) {
            size_t q = p + 1;
            while (q < dict.size() && !is_delim(static_cast<unsigned char>(dict[q])) && !is_space(dict[q])) ++q;
            std::string_view name = dict.substr(p + 1, q - p - 1);
            if (name.empty() || name == "Font") continue;
            int font = ref_at(dict, q);
            if (font < 0) continue;
            if (const FontInfo* fi = font_info(font)) table[std::string(name)] = fi;
        }
        return table;
    }

    const FontInfo* font_info(int font) {
        auto f = to_unicode_.find(font);
        if (f == to_unicode_.end()) f = to_unicode_.emplace(font, dict_ref(doc_.body_view(font), "/ToUnicode", 0)).first;
        const int tu = f->second;
        if (tu < 0) return nullptr;
        auto c = cmaps_.find(tu);
        if (c == cmaps_.end()) {
            FontInfo fi;
            std::string s;
            if (doc_.stream(tu, s)) {
                fi.cmap = parse_cmap(s);
                fi.width = cmap_width(fi.cmap);
            }
            c = cmaps_.emplace(tu, std::move(fi)).first;
        }
        return c->second.cmap.empty() ? nullptr : &c->second;
    }

    PdfDoc& doc_;
    std::map<int, Memo> memo_;                      // by page object
    std::map<int, const FontTable*> res_tables_;    // by resources object
    std::map<int, const FontTable*> dict_tables_;   // by font-dictionary object
    std::deque<FontTable> tables_;
    std::map<int, int> to_unicode_;                 // font object -> ToUnicode object
    std::map<int, FontInfo> cmaps_;                 // by ToUnicode object
};

bool is_encrypted(std::string_view s) {
    if (s.substr(0, 8192).find("/Encrypt") != npos) return true;
    return s.substr(s.size() - std::min<size_t>(s.size(), 65536)).find("/Encrypt") != npos;
}

}  // namespace

ExtractResult from_pdf(std::vector<uint8_t> bytes) {
    ExtractResult r;
    PdfDoc doc;
    doc.data = std::move(bytes);
    doc.scan();
    if (doc.objs.empty() && doc.packed.empty()) {
        r.note = "无法解析 PDF 对象结构";
        return r;
    }
    if (is_encrypted(as_view(doc.data))) {
        r.note = "PDF 已加密，需解密后才能提取正文";
        return r;
    }
    r.text = PdfText(doc).run();
    collapse_blank(r.text);
    r.ok = !r.text.empty();
    if (!r.ok) r.note = "PDF 无可提取文本（可能为扫描版图片 PDF，需 OCR）";
    return r;
}
