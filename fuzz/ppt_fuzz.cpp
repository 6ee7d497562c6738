// The .ppt reader: a whole compound file, or a PowerPoint Document stream
// and its Current User stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/legacy_fuzz_input.h"
#include "text/ppt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> document, user;
    if (split_fuzz_streams(data, size, document, user)) ppt_text(document, user, false);
    return 0;
}
