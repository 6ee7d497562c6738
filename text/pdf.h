// PDF text: a tolerant reader that finds objects by their headers instead of
// the cross-reference table, unpacks object streams, maps character codes
// through each font's ToUnicode CMap and walks the text operators of every
// page. The pieces below are the module's own; the dispatcher calls from_pdf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_common.h"

// Page texts in file order, each after a "----- 第 N 页 -----" line.
ExtractResult from_pdf(std::vector<uint8_t> bytes);

// Where one object's body lies in the file: between its "obj" and "endobj".
struct ObjRange {
    int32_t num = 0;
    int64_t start = 0;
    int64_t end = 0;
};

class PdfDoc {
public:
    std::vector<uint8_t> data;
    std::vector<ObjRange> objs;          // every header, in file order
    std::map<int, size_t> index;         // object number -> last entry in objs
    std::map<int, std::string> packed;   // bodies taken from object streams
    uint64_t decoded = 0;                // stream bytes produced so far

    void scan();
    std::string body(int num) const;
    // The body without a copy; valid while the document is unchanged.
    std::string_view body_view(int num) const;
    std::string_view range_view(const ObjRange& r) const;
    bool stream(int num, std::string& out);
};

// Object number of the "n g R" right after `key` (searched from `from`), or -1.
int dict_ref(std::string_view dict, std::string_view key, size_t from);

// The stream data of an object body, inflated when it inflates; false when the
// body holds no stream.
bool extract_stream_bytes(std::string_view body, std::string& out);

// Code -> Unicode map of a ToUnicode CMap. Kept as disjoint code ranges, so a
// bfrange of 65536 codes is one entry however often it is repeated.
class CMap {
public:
    struct Seg {
        uint32_t lo, hi, base;  // codes lo..hi map to base + (code - lo)
    };
    bool empty() const { return segs_.empty(); }
    bool lookup(uint32_t code, uint32_t& value) const;
    uint32_t max_code() const { return segs_.empty() ? 0 : segs_.back().hi; }
    uint64_t count() const;  // codes mapped
    const std::vector<Seg>& segs() const { return segs_; }

private:
    friend CMap parse_cmap(std::string_view text);
    std::vector<Seg> segs_;  // ascending, disjoint
};

CMap parse_cmap(std::string_view text);

// Bytes of the largest code of the map: 1 to 4.
int cmap_width(const CMap& cmap);

// UTF-8 text of one string operand; `cmap` may be null.
std::string decode_pdf_string(std::string_view bytes, const CMap* cmap, int width);

// One content-stream token. kind: 0 literal string, 1 hex string, 2 number,
// 3 name, 4 keyword, operator or bracket.
struct Tok {
    int kind = 4;
    std::string text;
    double num = 0;
    bool is_int = false;
};

std::vector<Tok> tokenize_content(std::string_view text);

// The tokenizer one token at a time, for walks that must not hold every token.
class TokenReader {
public:
    explicit TokenReader(std::string_view text) : s_(text) {}
    bool next(Tok& t);

private:
    void read_literal(Tok& t);
    void read_escape(Tok& t);
    void read_hex(size_t gt, Tok& t);
    std::string_view run_from(size_t from);
    bool find_gt(size_t from, size_t& at);
    std::string_view s_;
    size_t pos_ = 0;
    size_t gt_ = 0;          // a '>' at or after the last search start
    bool gt_known_ = false;
    bool gt_none_ = false;   // no '>' after the last search start
};
