// The RTF extractor over any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ExtractResult r = from_rtf(std::string_view(reinterpret_cast<const char*>(data), size));
    // Traps unless ok holds exactly when text is non-empty: a success must carry text, a failure
    // none.
    if (r.ok == r.text.empty()) __builtin_trap();
    return 0;
}
