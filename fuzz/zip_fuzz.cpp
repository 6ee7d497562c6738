// The ZIP directory parser and entry reader over any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/zipreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZipReader z;
    if (!z.open(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    std::string out;
    for (size_t i = 0; i < z.names.size() && i < 64; ++i) z.read(z.names[i], out);
    z.match_prefix("");
    return 0;
}
