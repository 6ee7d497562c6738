// The DOCX extractor: the first part is word/document.xml.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/ooxml_fuzz_input.h"
#include "text/ooxml.h"

// Part 0 is named word/document.xml and each later part k word/part<k>.xml, so part 2 becomes
// word/part2.xml.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZipReader z;
    auto name_of = [](size_t k) { return k == 0 ? std::string("word/document.xml") : "word/part" + std::to_string(k) + ".xml"; };
    // from_docx runs only when the archive opened; its result is not checked.
    if (open_fuzz_archive(data, size, name_of, z)) from_docx(z);
    return 0;
}
