// PDF fonts: what a code shows (the ToUnicode CMap, else the glyph names of
// the encoding's /Differences, else WinAnsi) and how far it moves the pen
// (/FirstChar and /Widths of simple fonts, /W and /DW of CID fonts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/pdf_cjk.h"

class PdfDoc;

// Code -> Unicode map of a ToUnicode CMap. Kept as disjoint code ranges, so a
// bfrange of 65536 codes is one entry however often it is repeated. A
// destination of several characters (a ligature "ffi") is kept whole.
class CMap {
public:
    struct Seg {
        uint32_t lo, hi, base;  // codes lo..hi map to base + (code - lo)
        uint32_t text = 0;      // else 1 + index of a destination of several
                                // characters, whose last one is raised by
                                // base + (code - lo)
    };
    bool empty() const { return t_->segs.empty(); }
    // The first character a code maps to.
    bool lookup(uint32_t code, uint32_t& value) const;
    // Appends the UTF-8 text of a code; false when the code is not mapped.
    bool append(uint32_t code, std::string& out) const;
    uint32_t max_code() const { return empty() ? 0 : t_->segs.back().hi; }
    uint64_t count() const;  // codes mapped
    const std::vector<Seg>& segs() const { return t_->segs; }

private:
    friend CMap parse_cmap(std::string_view text);
    const Seg* find(uint32_t code) const;
    struct Tables {
        std::vector<Seg> segs;              // ascending, disjoint
        std::vector<std::u32string> texts;  // destinations of several characters
    };
    // Shared by copies: fonts naming one map hold it once.
    std::shared_ptr<const Tables> t_ = std::make_shared<const Tables>();
};

CMap parse_cmap(std::string_view text);

// Bytes of the largest code of the map: 1 to 4.
int cmap_width(const CMap& cmap);

// UTF-8 text of one string operand; `cmap` may be null. `width` is the code
// length tried first.
std::string decode_pdf_string(std::string_view bytes, const CMap* cmap, int width);

struct PdfFont {
    CMap cmap;                      // ToUnicode
    bool two_byte = false;          // a Type0 font: two-byte codes
    double scale = 0.001;           // glyph space to text space
    double default_width = 500;     // glyph space
    uint32_t first_char = 0;
    std::vector<double> widths;     // simple fonts, from first_char on
    struct CidWidths {
        uint32_t lo, hi;
        double w;
    };
    std::vector<CidWidths> cid_widths;   // ascending by lo
    std::vector<uint32_t> names;         // code -> character of /Differences, 0 none
    CjkEncoding cjk;                     // a Type0 font's predefined CMap and collection
    double v_advance = 1000;             // glyph space down a column, vertical fonts

    // Glyph-space advance of one code (of a CID, in a Type0 font).
    double advance(uint32_t code) const;
    // The next code of a shown string at `i`: the bytes it takes (0 when no
    // whole code is left), the code and the CID whose width it has.
    size_t next_code(std::string_view bytes, size_t i, uint32_t& code, uint32_t& cid) const;
};

// What fonts of one document share, worked out once by object number: a
// ToUnicode map named by many fonts is parsed once and held once, a font
// program's built-in encoding read once.
struct FontShared {
    std::map<int, CMap> cmaps;                        // by ToUnicode object
    std::map<int, std::vector<uint32_t>> encodings;   // by FontFile object
};

// Entries of a CID font's /W kept, at most: two-byte codes name 65,536
// glyphs, and a larger table only costs memory.
constexpr size_t kMaxCidWidths = 65536;

// The font described by `dict` (a font object's body), charged to the
// document's budget.
PdfFont load_font(PdfDoc& doc, std::string_view dict, FontShared& shared);

// UTF-8 text of a string shown in `font`.
std::string decode_font_string(const PdfFont& font, std::string_view bytes);

// The character of a glyph name ("fi", "quoteright", "uni4E00"), or 0.
uint32_t glyph_name_char(std::string_view name);
