// PDF stream filters: the /Filter chain of a stream dictionary with its
// /DecodeParms, applied in order. Every decoder stops at `max` bytes of
// output, so a small stream cannot grow past the caller's bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/work.h"

// One filter of a chain with the parameters that matter for text.
struct PdfFilter {
    std::string name;        // without the slash; abbreviations expanded ("AHx" -> "ASCIIHexDecode")
    int predictor = 1;       // 1 none, 2 TIFF, 10..15 PNG
    int colors = 1;
    int bits = 8;
    int columns = 1;
    bool early_change = true;  // LZW
};

// The filters named by a stream dictionary, in order.
std::vector<PdfFilter> pdf_filters(std::string_view dict);

// Whether a filter produces images rather than bytes (DCT, JPX, CCITT, JBIG2).
bool pdf_image_filter(std::string_view name);

// The decoders. Each returns false on data it cannot read, keeping in `out`
// what it decoded up to there, and stops at `max` bytes of output.
bool ascii85_decode(std::string_view in, std::string& out, size_t max);
bool asciihex_decode(std::string_view in, std::string& out, size_t max);
bool lzw_decode(std::string_view in, std::string& out, bool early_change, size_t max);
bool runlength_decode(std::string_view in, std::string& out, size_t max);
// Undoes a PNG or TIFF predictor in place; false on a malformed row.
bool unpredict(std::string& data, const PdfFilter& f);

enum class FilterResult { ok, image, failed };

// Applies `filters` to `data`. Flate tries the zlib format and raw deflate;
// `work`, when given, is charged the bytes each stage produces or, for
// inflate, tries, and a spent budget or a stop ends the chain as a failure.
FilterResult run_filters(const std::vector<PdfFilter>& filters, std::string_view data, std::string& out, size_t max,
                         Work* work);
