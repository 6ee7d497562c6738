// The CCITT fax decoder over any bytes: the first five pick the parameters
// (byte 0: the coding, BlackIs1 and EncodedByteAlign; bytes 1-2 the columns,
// 3-4 the rows), the rest is the data. Seeds: the strips of the fixtures'
// Group 3 and 4 images with their parameters (fuzz/ccitt_seeds.py).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/work.h"
#include "text/ccitt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    CcittParams p;
    static constexpr int kCodings[] = {-1, 0, 4, 1};
    p.k = kCodings[data[0] & 3];
    p.black_is_1 = (data[0] & 4) != 0;
    p.byte_align = (data[0] & 8) != 0;
    p.columns = 1 + ((data[1] << 8 | data[2]) % 8192);
    p.rows = 1 + ((data[3] << 8 | data[4]) % 8192);
    std::string_view in(reinterpret_cast<const char*>(data) + 5, size - 5);
    std::string out;
    Work work(nullptr, 64u << 20);
    ccitt_decode(in, p, out, 16u << 20, work);
    return 0;
}
