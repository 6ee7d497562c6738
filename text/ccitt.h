// CCITT fax decoding (the CCITTFaxDecode filter of PDF): Group 3 one- and
// two-dimensional and Group 4, the usual encodings of black-and-white scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/work.h"

struct CcittParams {
    int k = 0;              // < 0 Group 4, 0 Group 3 1-D, > 0 Group 3 mixed 1-D and 2-D
    int columns = 1728;
    int rows = 0;           // rows to decode (the image's height); required
    bool black_is_1 = false;
    bool byte_align = false;  // each line starts on a byte boundary
};

// Widest line decoded; fax machines send 1728 to 4864 pixels, a 600-dpi
// scan of A3 about 7,000.
constexpr int kMaxCcittColumns = 65536;

// Decodes `in` into `out` as the filter outputs it: rows of packed bits,
// each row padded to a byte, 0 for black unless black_is_1. Rows × columns is
// checked against `max_pixels` before anything is allocated, and every row is
// charged to `work`, whose stop ends the decoding. Rows the data does not
// reach stay white. False when the parameters are refused or the data is
// broken before the last row (what was decoded stays in `out`).
bool ccitt_decode(std::string_view in, const CcittParams& p, std::string& out, uint64_t max_pixels, Work& work);
