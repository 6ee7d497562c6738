// The stream filters over any bytes: the first byte picks the decoder and
// its parameters, the rest is the data; the output is bounded at 1 MiB.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/pdf_filters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned pick = data[0];
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    constexpr size_t kMax = 1 << 20;
    std::string out;
    switch (pick % 5) {
    case 0: ascii85_decode(in, out, kMax); break;
    case 1: asciihex_decode(in, out, kMax); break;
    case 2: lzw_decode(in, out, (pick & 8) != 0, kMax); break;
    case 3: runlength_decode(in, out, kMax); break;
    default: {
        // Predictors: PNG or TIFF over 1 to 4 colours, 1 to 16 columns.
        PdfFilter f;
        f.predictor = (pick & 8) ? 2 : 10 + (pick >> 5) % 6;
        f.colors = 1 + (pick >> 4) % 4;
        f.columns = 1 + (pick >> 3) % 16;
        f.bits = (pick & 16) ? 16 : 8;
        out.assign(in);
        unpredict(out, f);
        break;
    }
    }
    // The chain as a stream dictionary names it.
    run_filters(pdf_filters(in.substr(0, 64)), in, out, kMax, nullptr);
    return 0;
}
