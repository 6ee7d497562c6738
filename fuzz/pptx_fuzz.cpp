// The PPTX extractor: each part is a slide, numbered out of order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/ooxml_fuzz_input.h"
#include "text/ooxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZipReader z;
    auto name_of = [](size_t k) { return "ppt/slides/slide" + std::to_string((k * 7) % 13 + 1) + ".xml"; };
    if (open_fuzz_archive(data, size, name_of, z)) from_pptx(z);
    return 0;
}
