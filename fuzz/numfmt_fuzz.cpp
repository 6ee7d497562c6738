// Number format codes as workbooks carry them: the first 8 bytes are the
// value (a double), the rest the code; each code is tried under both date
// systems.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "sheet/numfmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const std::string_view code(reinterpret_cast<const char*>(data + 8), size - 8);
    numfmt::format(value, code, false);
    numfmt::format(value, code, true);
    return 0;
}
