// The .doc reader: a whole compound file, or a WordDocument stream and its
// table stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/legacy_fuzz_input.h"
#include "text/doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> word, table;
    if (split_fuzz_streams(data, size, word, table)) doc_text(word, table);
    return 0;
}
