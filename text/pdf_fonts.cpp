#include "text/pdf_fonts.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/work.h"
#include "text/pdf_font_data.h"
#include "text/pdf_objects.h"
#include "text/pdf_tokens.h"
#include "text/text_common.h"

namespace {

constexpr size_t npos = std::string_view::npos;
// UTF-16 units kept of one destination: ligatures and decomposed letters
// are short, and a hostile map gains nothing by a longer one.
constexpr int kMaxDestUnits = 32;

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

// One decoded character; a surrogate standing alone is not a character, a
// zero or a noncharacter is nothing (XeLaTeX maps the .notdef glyph of a
// character its font lacks to U+FFFF). Control characters (Qt maps its space glyph to a tab) and
// the fixed-width spaces (Adobe-GB1's half-width space is an en space) read
// as a space, which is what a search types between words.
void emit(std::string& out, uint32_t cp) {
    if (const char* lig = ligature_letters(cp)) {
        out += lig;
        return;
    }
    if ((cp & 0xFFFE) == 0xFFFE || (cp >= 0xFDD0 && cp <= 0xFDEF)) return;
    if ((cp > 0 && cp < 0x20) || cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F) cp = ' ';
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
            append_utf16be(out, cp1252_char(u));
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
        if (t.kind == TokKind::keyword && t.text == "[") {
            if (nums.empty()) continue;
            in_array = true;
            next = static_cast<uint32_t>(std::clamp(nums.back(), 0.0, 4294967295.0));
            nums.clear();
        } else if (t.kind == TokKind::keyword && t.text == "]") {
            in_array = false;
        } else if (t.kind == TokKind::number) {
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
        if (t.kind == TokKind::number) {
            code = static_cast<uint32_t>(std::clamp(t.num, 0.0, 256.0));
        } else if (t.kind == TokKind::name) {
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
    names.resize(256);
    for (k = font.find("dup ", k); k != npos; k = font.find("dup ", k + 4)) {
        size_t i = k + 4, e = i;
        while (e < font.size() && pdf_is_digit(font[e])) ++e;
        if (e == i || e - i > 3 || e + 1 >= font.size() || font[e] != ' ' || font[e + 1] != '/') continue;
        const int code = pdf_to_int(font.substr(i, e - i));
        size_t n = e + 2, ne = n;
        while (ne < font.size() && !pdf_is_space(font[ne]) && !is_delim(static_cast<unsigned char>(font[ne]))) ++ne;
        const uint32_t cp = glyph_name_char(font.substr(n, ne - n));
        if (code < 256 && cp) names[static_cast<size_t>(code)] = cp;
    }
}

// The name after `key` without its slash, or empty.
std::string_view name_after(std::string_view dict, std::string_view key) {
    size_t k = find_key(dict, key);
    if (k == npos) return {};
    while (k < dict.size() && pdf_is_space(dict[k])) ++k;
    if (k >= dict.size() || dict[k] != '/') return {};
    size_t e = ++k;
    while (e < dict.size() && !pdf_is_space(dict[e]) && !is_delim(static_cast<unsigned char>(dict[e]))) ++e;
    return dict.substr(k, e - k);
}

// The standard font a /BaseFont names: itself, or the names Windows writers
// give the same metrics ("Arial,Bold", "TimesNewRomanPS-ItalicMT").
std::string standard_name(std::string_view base) {
    if (base.size() > 7 && base[6] == '+') base.remove_prefix(7);  // a subset's tag
    auto starts = [&](std::string_view p) { return base.substr(0, p.size()) == p; };
    const bool bold = base.find("Bold") != npos, italic = base.find("Italic") != npos || base.find("Oblique") != npos;
    std::string family;
    if (starts("Helvetica") || starts("Arial")) family = "Helvetica";
    else if (starts("Times")) family = "Times";
    else if (starts("Courier")) family = "Courier";
    else return std::string(base);
    if (family == "Times") return !bold && !italic ? "Times-Roman" : bold && italic ? "Times-BoldItalic" : bold ? "Times-Bold" : "Times-Italic";
    if (!bold && !italic) return family;
    return family + (bold && italic ? "-BoldOblique" : bold ? "-Bold" : "-Oblique");
}

}  // namespace

uint32_t glyph_name_char(std::string_view name) {
    name = name.substr(0, name.find('.'));  // "a.sc", "one.oldstyle"
    if (uint32_t cp = agl_char(name)) return cp;
    if (name.find('_') != npos) {
        // Joined names: "f_i" is the ligature "fi", else its first part.
        std::string joined(name);
        joined.erase(std::remove(joined.begin(), joined.end(), '_'), joined.end());
        if (uint32_t cp = agl_char(joined); cp >= 0xFB00 && cp <= 0xFB04) return cp;
        return glyph_name_char(name.substr(0, name.find('_')));
    }
    // "uniXXXX", also the first of several ("uni00660069"), and "uXXXX" to "uXXXXXX".
    if (name.size() >= 7 && name.substr(0, 3) == "uni" && (name.size() - 3) % 4 == 0) return hex_char(name.substr(3, 4));
    if (name.size() >= 5 && name[0] == 'u') return hex_char(name.substr(1));
    return 0;
}

size_t PdfFont::next_code(std::string_view bytes, size_t i, uint32_t& code, uint32_t& cid) const {
    if (two_byte) return cjk_next_code(cjk, bytes, i, code, cid);
    if (i >= bytes.size()) return 0;
    code = cid = static_cast<unsigned char>(bytes[i]);
    return 1;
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
        TokenReader dw2(dict_array(doc, cid, "/DW2"));
        Tok t;
        if (dw2.next(t) && dw2.next(t) && t.kind == TokKind::number && t.num != 0) f.v_advance = std::abs(t.num);
        // A predefined CMap names its collection; an Identity font may name
        // one in /CIDSystemInfo.
        cjk_encoding(name_after(dict, "/Encoding"), f.cjk);
        if (f.cjk.collection < 0) {
            int ref = dict_ref(cid, "/CIDSystemInfo", 0);
            std::string_view info = ref >= 0 ? doc.body_view(ref) : cid;
            size_t k = find_key(info, "/Ordering");
            size_t open = k == npos ? npos : info.find('(', k);
            size_t close = open == npos ? npos : info.find(')', open);
            if (close != npos && info.find("(Adobe)") != npos)
                f.cjk.collection = cjk_collection(info.substr(open + 1, close - open - 1));
        }
        return f;
    }
    double v = 0;
    if (dict_number(doc, dict, "/FirstChar", v) && v >= 0 && v < 65536) f.first_char = static_cast<uint32_t>(v);
    TokenReader rd(dict_array(doc, dict, "/Widths"));
    Tok t;
    while (rd.next(t) && f.widths.size() < 65536 && doc.work.charge(t.text.size() + 1))
        if (t.kind == TokKind::number) f.widths.push_back(t.num);
    const std::string base_font = standard_name(name_after(dict, "/BaseFont"));
    if (f.widths.empty()) {
        // A standard font named without metrics: its own, by code.
        if (const uint16_t* w = standard_font_widths(base_font)) {
            f.first_char = 0;
            f.widths.assign(w, w + 256);
            for (double& x : f.widths)
                if (x == 0) x = f.default_width;
        } else if (dict.find("Courier") != npos) {
            f.default_width = 600;
        }
    }
    if (dict_number(doc, desc, "/MissingWidth", v) && v > 0) f.default_width = v;
    std::string_view fm = dict_array(doc, dict, "/FontMatrix");
    if (!fm.empty()) {
        rd = TokenReader(fm);
        if (rd.next(t) && t.kind == TokKind::number && t.num != 0) f.scale = std::abs(t.num);
    }
    // The encoding: a named base, else the font program's own (Symbol's
    // for Symbol), then /Differences over it. WinAnsi fills what is left.
    int enc = dict_ref(dict, "/Encoding", 0);
    std::string_view enc_dict = enc >= 0 ? doc.body_view(enc) : std::string_view();
    size_t at = find_key(dict, "/Encoding");
    while (at != npos && at < dict.size() && pdf_is_space(dict[at])) ++at;
    if (enc < 0 && at != npos && dict.compare(at, 2, "<<") == 0) enc_dict = dict.substr(at);
    std::string_view base = enc_dict.empty() ? name_after(dict, "/Encoding") : name_after(enc_dict, "/BaseEncoding");
    if (base.empty() && base_font == "Symbol") base = "SymbolEncoding";
    if (const uint16_t* table = base_encoding(base)) {
        if (base != "WinAnsiEncoding") f.names.assign(table, table + 256);
    } else if (f.cmap.count() < 256) {
        int file = dict_ref(desc, "/FontFile", 0);
        auto it = shared.encodings.find(file);
        if (file >= 0 && it == shared.encodings.end()) {
            std::vector<uint32_t> names;
            if (const std::string* program = doc.shared_stream(file)) read_builtin_encoding(*program, names);
            it = shared.encodings.emplace(file, std::move(names)).first;
        }
        if (it != shared.encodings.end()) f.names = it->second;
    }
    std::string_view diff = dict_array(doc, enc_dict.empty() ? dict : enc_dict, "/Differences");
    if (!diff.empty()) read_differences(diff, f.names);
    return f;
}

std::string decode_font_string(const PdfFont& font, std::string_view bytes) {
    if (font.two_byte && font.cmap.empty() && font.cjk.readable()) {
        std::string out;
        uint32_t code = 0, cid = 0;
        for (size_t i = 0, n; (n = font.next_code(bytes, i, code, cid)) != 0; i += n)
            if (uint32_t cp = cjk_char(font.cjk, code, cid)) emit(out, cp);
        return out;
    }
    // One-byte codes: the ToUnicode map for the codes it maps, the encoding
    // for the rest.
    const bool one_byte_map = !font.cmap.empty() && cmap_width(font.cmap) == 1;
    if (!font.cmap.empty() && (font.two_byte || !one_byte_map)) return decode_pdf_string(bytes, &font.cmap, font.two_byte ? 2 : 1);
    if (font.two_byte || (font.names.empty() && !one_byte_map)) return decode_pdf_string(bytes, nullptr, 1);
    std::string out;
    for (char c : bytes) {
        const unsigned char code = static_cast<unsigned char>(c);
        if (one_byte_map && font.cmap.append(code, out)) continue;
        const uint32_t cp = font.names.empty() ? 0 : font.names[code];
        if (cp == 0) {
            append_winansi(out, std::string_view(&c, 1));
        } else {
            emit(out, cp);
        }
    }
    return out;
}
