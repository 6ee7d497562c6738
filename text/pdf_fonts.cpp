#include "text/pdf_fonts.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/work.h"
#include "text/pdf_objects.h"
#include "text/pdf_tokens.h"
#include "text/text_common.h"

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
constexpr size_t npos = std::string_view::npos;
// UTF-16 units kept of one destination: ligatures and decomposed letters
// are short, and a hostile map gains nothing by a longer one.
constexpr int kMaxDestUnits = 32;

int hex_value(char c) { return pdf_hex_value(c); }
bool is_space(char c) { return pdf_is_space(c); }

bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
uint32_t join_surrogates(uint32_t hi, uint32_t lo) { return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00); }

// Ligatures as the letters they join, which is what a search looks for.
const char* ligature_letters(uint32_t cp) {
    switch (cp) {
    case 0xFB00: return "ff";
    case 0xFB01: return "fi";
    case 0xFB02: return "fl";
    case 0xFB03: return "ffi";
    case 0xFB04: return "ffl";
    default: return nullptr;
    }
}

// One decoded character; a surrogate standing alone is not a character.
void emit(std::string& out, uint32_t cp) {
    if (const char* lig = ligature_letters(cp)) {
        out += lig;
        return;
    }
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

// A destination: its UTF-16 units (four hex digits each) as characters, with
// surrogate pairs joined. Fewer than four digits: none.
bool dest_text(std::string_view s, std::u32string& text) {
    text.clear();
    uint32_t unit = 0, high = 0;
    int digits = 0, units = 0;
    for (size_t i = 0; i < s.size() && units < kMaxDestUnits; ++i) {
        int h = hex_value(s[i]);
        if (h < 0) continue;
        unit = unit * 16 + static_cast<uint32_t>(h);
        if (++digits % 4) continue;
        ++units;
        if (high && is_low_surrogate(unit)) {
            text.back() = join_surrogates(high, unit);
            high = 0;
        } else {
            text.push_back(unit);
            high = is_high_surrogate(unit) ? unit : 0;
        }
        unit = 0;
    }
    return !text.empty();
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
// Later assignments overwrite earlier ones code by code, without expanding
// ranges into single codes.
class CMapBuilder {
public:
    // Codes lo..hi map to `text` with its last character raised by the
    // offset of the code in the range.
    void assign(uint32_t lo, uint32_t hi, const std::u32string& text) {
        if (text.size() == 1) {
            put(lo, hi, {hi, text[0], 0});
            return;
        }
        texts_.push_back(text);
        put(lo, hi, {hi, 0, static_cast<uint32_t>(texts_.size())});
    }
    std::vector<CMap::Seg> segs() const {
        std::vector<CMap::Seg> v;
        v.reserve(m_.size());
        for (const auto& [lo, s] : m_) v.push_back({lo, s.hi, s.base, s.text});
        return v;
    }
    std::vector<std::u32string> take_texts() { return std::move(texts_); }

private:
    struct Seg {
        uint32_t hi, base, text;
    };
    // The tail of `s` (which starts at `slo`) from `from` on.
    static Seg tail(uint32_t slo, const Seg& s, uint32_t from) { return {s.hi, s.base + (from - slo), s.text}; }
    void put(uint32_t lo, uint32_t hi, Seg seg) {
        auto it = m_.lower_bound(lo);
        if (it != m_.begin()) {
            auto pv = std::prev(it);
            const uint32_t plo = pv->first;
            const Seg s = pv->second;
            if (s.hi >= lo) {
                pv->second.hi = lo - 1;
                if (s.hi > hi) m_.emplace(hi + 1, tail(plo, s, hi + 1));
            }
        }
        it = m_.lower_bound(lo);
        while (it != m_.end() && it->first <= hi) {
            const uint32_t slo = it->first;
            const Seg s = it->second;
            it = m_.erase(it);
            if (s.hi > hi) {
                m_.emplace(hi + 1, tail(slo, s, hi + 1));
                break;
            }
        }
        m_.emplace(lo, seg);
    }
    std::map<uint32_t, Seg> m_;
    std::vector<std::u32string> texts_;
};

void parse_bfchar(std::string_view sec, CMapBuilder& b) {
    size_t q = 0;
    std::string_view src, dst;
    std::u32string text;
    while (next_angle(sec, q, src) && next_angle(sec, q, dst)) {
        if (!dest_text(dst, text)) continue;
        uint32_t code = hex_ul(src);
        b.assign(code, code, text);
    }
}

void parse_bfrange(std::string_view sec, CMapBuilder& b) {
    size_t q = 0;
    std::string_view slo, shi;
    std::u32string text;
    while (next_angle(sec, q, slo) && next_angle(sec, q, shi)) {
        const uint32_t lo = hex_ul(slo), hi = hex_ul(shi);
        if (hi < lo || hi - lo > 0xFFFF) continue;
        size_t d = sec.find_first_of("<[", q);
        if (d == npos) return;
        if (sec[d] == '<') {
            std::string_view dst;
            q = d;
            if (!next_angle(sec, q, dst)) return;
            if (dest_text(dst, text)) b.assign(lo, hi, text);
            continue;
        }
        size_t close = sec.find(']', d + 1);
        if (close == npos) close = sec.size();
        std::string_view arr = sec.substr(d + 1, close - d - 1), el;
        size_t r = 0;
        for (uint64_t code = lo; code <= hi && next_angle(arr, r, el); ++code) {
            if (dest_text(el, text)) b.assign(static_cast<uint32_t>(code), static_cast<uint32_t>(code), text);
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
        if (cmap.append(code, out))
            ++hits;
        else
            out += '?';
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

const CMap::Seg* CMap::find(uint32_t code) const {
    const std::vector<Seg>& segs = t_->segs;
    auto it = std::upper_bound(segs.begin(), segs.end(), code,
                               [](uint32_t c, const Seg& s) { return c < s.lo; });
    if (it == segs.begin()) return nullptr;
    --it;
    return code > it->hi ? nullptr : &*it;
}

bool CMap::lookup(uint32_t code, uint32_t& value) const {
    const Seg* s = find(code);
    if (!s) return false;
    value = s->text ? t_->texts[s->text - 1][0] : s->base + (code - s->lo);
    return true;
}

bool CMap::append(uint32_t code, std::string& out) const {
    const Seg* s = find(code);
    if (!s) return false;
    if (!s->text) {
        emit(out, s->base + (code - s->lo));
        return true;
    }
    const std::u32string& t = t_->texts[s->text - 1];
    for (size_t i = 0; i + 1 < t.size(); ++i) emit(out, t[i]);
    emit(out, t.back() + s->base + (code - s->lo));
    return true;
}

uint64_t CMap::count() const {
    uint64_t n = 0;
    for (const Seg& s : t_->segs) n += uint64_t{s.hi} - s.lo + 1;
    return n;
}

CMap parse_cmap(std::string_view text) {
    CMapBuilder b;
    for_each_section(text, "beginbfchar", "endbfchar", [&](std::string_view sec) { parse_bfchar(sec, b); });
    for_each_section(text, "beginbfrange", "endbfrange", [&](std::string_view sec) { parse_bfrange(sec, b); });
    CMap m;
    m.t_ = std::make_shared<const CMap::Tables>(CMap::Tables{b.segs(), b.take_texts()});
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

namespace {

struct GlyphName {
    const char* name;
    uint32_t cp;
};

// Names of the glyphs that text fonts without a ToUnicode map (TeX's Type 1
// fonts among them) list in /Differences or their built-in encoding, beyond
// single letters: punctuation, ligatures and the accented letters of Latin-1
// and Latin Extended-A. Sorted by name, byte by byte.
constexpr GlyphName kGlyphNames[] = {
    {"AE", 0xC6}, {"Aacute", 0xC1}, {"Abreve", 0x102}, {"Acircumflex", 0xC2}, {"Adieresis", 0xC4},
    {"Agrave", 0xC0}, {"Amacron", 0x100}, {"Aogonek", 0x104}, {"Aring", 0xC5}, {"Atilde", 0xC3},
    {"Cacute", 0x106}, {"Ccaron", 0x10C}, {"Ccedilla", 0xC7}, {"Ccircumflex", 0x108}, {"Cdotaccent", 0x10A},
    {"Dcaron", 0x10E}, {"Eacute", 0xC9}, {"Ebreve", 0x114}, {"Ecaron", 0x11A}, {"Ecircumflex", 0xCA},
    {"Edieresis", 0xCB}, {"Edotaccent", 0x116}, {"Egrave", 0xC8}, {"Emacron", 0x112}, {"Eogonek", 0x118},
    {"Gbreve", 0x11E}, {"Gcedilla", 0x122}, {"Gcircumflex", 0x11C}, {"Gdotaccent", 0x120},
    {"Hcircumflex", 0x124}, {"Iacute", 0xCD}, {"Ibreve", 0x12C}, {"Icircumflex", 0xCE}, {"Idieresis", 0xCF},
    {"Idotaccent", 0x130}, {"Igrave", 0xCC}, {"Imacron", 0x12A}, {"Iogonek", 0x12E}, {"Itilde", 0x128},
    {"Jcircumflex", 0x134}, {"Kcedilla", 0x136}, {"Lacute", 0x139}, {"Lcaron", 0x13D}, {"Lcedilla", 0x13B},
    {"Lslash", 0x141}, {"Nacute", 0x143}, {"Ncaron", 0x147}, {"Ncedilla", 0x145}, {"Ntilde", 0xD1},
    {"OE", 0x152}, {"Oacute", 0xD3}, {"Obreve", 0x14E}, {"Ocircumflex", 0xD4}, {"Odieresis", 0xD6},
    {"Ograve", 0xD2}, {"Ohungarumlaut", 0x150}, {"Omacron", 0x14C}, {"Oslash", 0xD8}, {"Otilde", 0xD5},
    {"Racute", 0x154}, {"Rcaron", 0x158}, {"Rcedilla", 0x156}, {"Sacute", 0x15A}, {"Scaron", 0x160},
    {"Scedilla", 0x15E}, {"Scircumflex", 0x15C}, {"Tcaron", 0x164}, {"Tcedilla", 0x162}, {"Uacute", 0xDA},
    {"Ubreve", 0x16C}, {"Ucircumflex", 0xDB}, {"Udieresis", 0xDC}, {"Ugrave", 0xD9}, {"Uhungarumlaut", 0x170},
    {"Umacron", 0x16A}, {"Uogonek", 0x172}, {"Uring", 0x16E}, {"Utilde", 0x168}, {"Wcircumflex", 0x174},
    {"Yacute", 0xDD}, {"Ycircumflex", 0x176}, {"Ydieresis", 0x178}, {"Zacute", 0x179}, {"Zcaron", 0x17D},
    {"Zdotaccent", 0x17B}, {"aacute", 0xE1}, {"abreve", 0x103}, {"acircumflex", 0xE2}, {"acute", 0xB4},
    {"adieresis", 0xE4}, {"ae", 0xE6}, {"agrave", 0xE0}, {"amacron", 0x101}, {"ampersand", 0x26},
    {"aogonek", 0x105}, {"aring", 0xE5}, {"asciicircum", 0x5E}, {"asciitilde", 0x7E}, {"asterisk", 0x2A},
    {"at", 0x40}, {"atilde", 0xE3}, {"backslash", 0x5C}, {"bar", 0x7C}, {"braceleft", 0x7B},
    {"braceright", 0x7D}, {"bracketleft", 0x5B}, {"bracketright", 0x5D}, {"breve", 0x2D8}, {"bullet", 0x2022},
    {"cacute", 0x107}, {"caron", 0x2C7}, {"ccaron", 0x10D}, {"ccedilla", 0xE7}, {"ccircumflex", 0x109},
    {"cdotaccent", 0x10B}, {"cedilla", 0xB8}, {"circumflex", 0x2C6}, {"colon", 0x3A}, {"comma", 0x2C},
    {"copyright", 0xA9}, {"dagger", 0x2020}, {"daggerdbl", 0x2021}, {"dcaron", 0x10F}, {"degree", 0xB0},
    {"dieresis", 0xA8}, {"divide", 0xF7}, {"dollar", 0x24}, {"dotaccent", 0x2D9}, {"dotlessi", 0x131},
    {"eacute", 0xE9}, {"ebreve", 0x115}, {"ecaron", 0x11B}, {"ecircumflex", 0xEA}, {"edieresis", 0xEB},
    {"edotaccent", 0x117}, {"egrave", 0xE8}, {"eight", 0x38}, {"ellipsis", 0x2026}, {"emacron", 0x113},
    {"emdash", 0x2014}, {"endash", 0x2013}, {"eogonek", 0x119}, {"equal", 0x3D}, {"exclam", 0x21},
    {"exclamdown", 0xA1}, {"ff", 0xFB00}, {"ffi", 0xFB03}, {"ffl", 0xFB04}, {"fi", 0xFB01}, {"five", 0x35},
    {"fl", 0xFB02}, {"four", 0x34}, {"gbreve", 0x11F}, {"gcedilla", 0x123}, {"gcircumflex", 0x11D},
    {"gdotaccent", 0x121}, {"germandbls", 0xDF}, {"grave", 0x60}, {"greater", 0x3E}, {"guillemotleft", 0xAB},
    {"guillemotright", 0xBB}, {"hcircumflex", 0x125}, {"hungarumlaut", 0x2DD}, {"hyphen", 0x2D},
    {"iacute", 0xED}, {"ibreve", 0x12D}, {"icircumflex", 0xEE}, {"idieresis", 0xEF}, {"igrave", 0xEC},
    {"imacron", 0x12B}, {"iogonek", 0x12F}, {"itilde", 0x129}, {"jcircumflex", 0x135}, {"kcedilla", 0x137},
    {"lacute", 0x13A}, {"lcaron", 0x13E}, {"lcedilla", 0x13C}, {"less", 0x3C}, {"lslash", 0x142},
    {"macron", 0xAF}, {"minus", 0x2212}, {"multiply", 0xD7}, {"nacute", 0x144}, {"ncaron", 0x148},
    {"ncedilla", 0x146}, {"nine", 0x39}, {"ntilde", 0xF1}, {"numbersign", 0x23}, {"oacute", 0xF3},
    {"obreve", 0x14F}, {"ocircumflex", 0xF4}, {"odieresis", 0xF6}, {"oe", 0x153}, {"ogonek", 0x2DB},
    {"ograve", 0xF2}, {"ohungarumlaut", 0x151}, {"omacron", 0x14D}, {"one", 0x31}, {"oslash", 0xF8},
    {"otilde", 0xF5}, {"paragraph", 0xB6}, {"parenleft", 0x28}, {"parenright", 0x29}, {"percent", 0x25},
    {"period", 0x2E}, {"periodcentered", 0xB7}, {"plus", 0x2B}, {"question", 0x3F}, {"questiondown", 0xBF},
    {"quotedbl", 0x22}, {"quotedblbase", 0x201E}, {"quotedblleft", 0x201C}, {"quotedblright", 0x201D},
    {"quoteleft", 0x2018}, {"quoteright", 0x2019}, {"quotesinglbase", 0x201A}, {"quotesingle", 0x27},
    {"racute", 0x155}, {"rcaron", 0x159}, {"rcedilla", 0x157}, {"registered", 0xAE}, {"ring", 0x2DA},
    {"sacute", 0x15B}, {"scaron", 0x161}, {"scedilla", 0x15F}, {"scircumflex", 0x15D}, {"section", 0xA7},
    {"semicolon", 0x3B}, {"seven", 0x37}, {"six", 0x36}, {"slash", 0x2F}, {"space", 0x20}, {"sterling", 0xA3},
    {"tcaron", 0x165}, {"tcedilla", 0x163}, {"three", 0x33}, {"tilde", 0x2DC}, {"trademark", 0x2122},
    {"two", 0x32}, {"uacute", 0xFA}, {"ubreve", 0x16D}, {"ucircumflex", 0xFB}, {"udieresis", 0xFC},
    {"ugrave", 0xF9}, {"uhungarumlaut", 0x171}, {"umacron", 0x16B}, {"underscore", 0x5F}, {"uogonek", 0x173},
    {"uring", 0x16F}, {"utilde", 0x169}, {"wcircumflex", 0x175}, {"yacute", 0xFD}, {"ycircumflex", 0x177},
    {"ydieresis", 0xFF}, {"zacute", 0x17A}, {"zcaron", 0x17E}, {"zdotaccent", 0x17C}, {"zero", 0x30},
};

uint32_t hex_char(std::string_view digits) {
    if (digits.size() < 4 || digits.size() > 6) return 0;
    uint32_t v = 0;
    for (char c : digits) {
        // Glyph names spell their code in upper-case hex only.
        if (c >= 'a' && c <= 'f') return 0;
        int h = hex_value(c);
        if (h < 0) return 0;
        v = v * 16 + static_cast<uint32_t>(h);
    }
    return v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF) ? 0 : v;
}

// Disjoint width ranges in which, where ranges overlap, the one that starts
// later wins: each range put in ascending order of its start cuts what it
// covers from the earlier ones, so a lookup is one binary search.
std::vector<PdfFont::CidWidths> disjoint_widths(std::vector<PdfFont::CidWidths> in) {
    std::stable_sort(in.begin(), in.end(), [](const auto& a, const auto& b) { return a.lo < b.lo; });
    std::map<uint32_t, PdfFont::CidWidths> m;  // by lo
    for (const PdfFont::CidWidths& r : in) {
        auto it = m.lower_bound(r.lo);
        if (it != m.begin() && std::prev(it)->second.hi >= r.lo) --it;
        while (it != m.end() && it->first <= r.hi) {
            const PdfFont::CidWidths old = it->second;
            it = m.erase(it);
            if (old.lo < r.lo) m.emplace(old.lo, PdfFont::CidWidths{old.lo, r.lo - 1, old.w});
            if (old.hi > r.hi) m.emplace(r.hi + 1, PdfFont::CidWidths{r.hi + 1, old.hi, old.w});
        }
        m.emplace(r.lo, r);
    }
    std::vector<PdfFont::CidWidths> out;
    out.reserve(m.size());
    for (const auto& kv : m) out.push_back(kv.second);
    return out;
}

// Glyph widths of a CID font: "c [w1 w2 ...]" and "c_first c_last w"; at
// most kMaxCidWidths entries, each token charged.
std::vector<PdfFont::CidWidths> parse_w(std::string_view w, Work& work) {
    std::vector<PdfFont::CidWidths> out;
    std::vector<double> nums;
    bool in_array = false;
    uint32_t next = 0;
    TokenReader rd(w);
    Tok t;
    while (out.size() < kMaxCidWidths && rd.next(t) && work.charge(t.text.size() + 1)) {
        if (t.kind == 4 && t.text == "[") {
            if (nums.empty()) continue;
            in_array = true;
            next = static_cast<uint32_t>(std::clamp(nums.back(), 0.0, 4294967295.0));
            nums.clear();
        } else if (t.kind == 4 && t.text == "]") {
            in_array = false;
        } else if (t.kind == 2) {
            if (in_array) {
                out.push_back({next, next, t.num});
                ++next;
            } else if (nums.size() == 2) {
                const auto lo = static_cast<uint32_t>(std::clamp(nums[0], 0.0, 4294967295.0));
                const auto hi = static_cast<uint32_t>(std::clamp(nums[1], 0.0, 4294967295.0));
                if (lo <= hi) out.push_back({lo, hi, t.num});
                nums.clear();
            } else {
                nums.push_back(t.num);
            }
        }
    }
    work.charge(out.size() * 32);
    return disjoint_widths(std::move(out));
}

// Codes named by /Differences: a number sets the next code, each name takes
// one code.
void read_differences(std::string_view arr, std::vector<uint32_t>& names) {
    names.resize(256);
    uint32_t code = 0;
    TokenReader rd(arr);
    Tok t;
    while (rd.next(t)) {
        if (t.kind == 2) {
            code = static_cast<uint32_t>(std::clamp(t.num, 0.0, 256.0));
        } else if (t.kind == 3) {
            if (code < 256) names[code] = glyph_name_char(t.text);
            ++code;
        }
    }
}

// The built-in encoding of an embedded Type 1 font: the "dup code /name put"
// lines of its clear-text part, before the encrypted one.
void read_builtin_encoding(std::string_view font, std::vector<uint32_t>& names) {
    font = font.substr(0, font.find("eexec"));
    size_t k = font.find("/Encoding");
    if (k == npos) return;
    names.assign(256, 0);
    for (k = font.find("dup ", k); k != npos; k = font.find("dup ", k + 4)) {
        size_t i = k + 4, e = i;
        while (e < font.size() && pdf_is_digit(font[e])) ++e;
        if (e == i || e - i > 3 || e + 1 >= font.size() || font[e] != ' ' || font[e + 1] != '/') continue;
        const int code = pdf_to_int(font.substr(i, e - i));
        size_t n = e + 2, ne = n;
        while (ne < font.size() && !pdf_is_space(font[ne]) && !is_delim(static_cast<unsigned char>(font[ne]))) ++ne;
        if (code < 256) names[static_cast<size_t>(code)] = glyph_name_char(font.substr(n, ne - n));
    }
}

}  // namespace

uint32_t glyph_name_char(std::string_view name) {
    name = name.substr(0, name.find('.'));  // "a.sc", "one.oldstyle"
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        return static_cast<unsigned char>(name[0]);
    if (name.size() == 7 && name.substr(0, 3) == "uni") return hex_char(name.substr(3));
    if (name.size() >= 5 && name[0] == 'u') return hex_char(name.substr(1));
    auto it = std::lower_bound(std::begin(kGlyphNames), std::end(kGlyphNames), name,
                               [](const GlyphName& g, std::string_view n) { return std::string_view(g.name) < n; });
    return it != std::end(kGlyphNames) && it->name == name ? it->cp : 0;
}

double PdfFont::advance(uint32_t code) const {
    if (two_byte) {
        auto it = std::upper_bound(cid_widths.begin(), cid_widths.end(), code,
                                   [](uint32_t c, const CidWidths& w) { return c < w.lo; });
        if (it != cid_widths.begin() && code <= std::prev(it)->hi) return std::prev(it)->w;
        return default_width;
    }
    if (code >= first_char && code - first_char < widths.size()) return widths[code - first_char];
    return default_width;
}

PdfFont load_font(PdfDoc& doc, std::string_view dict, FontShared& shared) {
    PdfFont f;
    doc.work.charge(dict.size() + 64);
    int tu = dict_ref(dict, "/ToUnicode", 0);
    if (tu >= 0) {
        auto it = shared.cmaps.find(tu);
        if (it == shared.cmaps.end()) {
            const std::string* s = doc.shared_stream(tu);
            it = shared.cmaps.emplace(tu, s && doc.work.charge(s->size()) ? parse_cmap(*s) : CMap()).first;
        }
        f.cmap = it->second;
    }
    std::string_view desc = doc.body_view(dict_ref(dict, "/FontDescriptor", 0));
    if (find_key(dict, "/Type0") != npos || find_key(dict, "/DescendantFonts") != npos) {
        f.two_byte = true;
        f.default_width = 1000;
        std::string_view arr = dict_array(doc, dict, "/DescendantFonts");
        std::vector<int> kids = array_refs(arr, 1);
        std::string_view cid = kids.empty() ? arr : doc.body_view(kids[0]);
        dict_number(doc, cid, "/DW", f.default_width);
        f.cid_widths = parse_w(dict_array(doc, cid, "/W"), doc.work);
        return f;
    }
    double v = 0;
    if (dict_number(doc, dict, "/FirstChar", v) && v >= 0 && v < 65536) f.first_char = static_cast<uint32_t>(v);
    TokenReader rd(dict_array(doc, dict, "/Widths"));
    Tok t;
    while (rd.next(t) && f.widths.size() < 65536 && doc.work.charge(t.text.size() + 1))
        if (t.kind == 2) f.widths.push_back(t.num);
    // Standard fonts named without metrics: Courier is fixed at 600.
    if (dict.find("Courier") != npos) f.default_width = 600;
    if (dict_number(doc, desc, "/MissingWidth", v) && v > 0) f.default_width = v;
    std::string_view fm = dict_array(doc, dict, "/FontMatrix");
    if (!fm.empty()) {
        rd = TokenReader(fm);
        if (rd.next(t) && t.kind == 2 && t.num != 0) f.scale = std::abs(t.num);
    }
    if (f.cmap.empty()) {
        int file = dict_ref(desc, "/FontFile", 0);
        auto it = shared.encodings.find(file);
        if (file >= 0 && it == shared.encodings.end()) {
            std::vector<uint32_t> names;
            if (const std::string* program = doc.shared_stream(file)) read_builtin_encoding(*program, names);
            it = shared.encodings.emplace(file, std::move(names)).first;
        }
        if (it != shared.encodings.end()) f.names = it->second;
    }
    std::string_view diff = dict_array(doc, dict, "/Differences");
    if (diff.empty()) {
        int enc = dict_ref(dict, "/Encoding", 0);
        if (enc >= 0) diff = dict_array(doc, doc.body_view(enc), "/Differences");
    }
    if (!diff.empty()) read_differences(diff, f.names);
    return f;
}

std::string decode_font_string(const PdfFont& font, std::string_view bytes) {
    if (!font.cmap.empty()) return decode_pdf_string(bytes, &font.cmap, font.two_byte ? 2 : 1);
    if (font.names.empty() || font.two_byte) return decode_pdf_string(bytes, nullptr, 1);
    std::string out;
    for (char c : bytes) {
        const uint32_t cp = font.names[static_cast<unsigned char>(c)];
        if (cp == 0) {
            append_winansi(out, std::string_view(&c, 1));
        } else {
            emit(out, cp);
        }
    }
    return out;
}
