// The HTML reader: charset detection and the markup walk over raw bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/work.h"
#include "text/html.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Work work;
    from_html(std::string_view(reinterpret_cast<const char*>(data), size), work);
    return 0;
}
