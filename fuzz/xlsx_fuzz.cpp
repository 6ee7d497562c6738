// The XLSX extractor: the first part is the shared strings, the rest sheets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/ooxml_fuzz_input.h"
#include "text/ooxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZipReader z;
    auto name_of = [](size_t k) {
        return k == 0 ? std::string("xl/sharedStrings.xml") : "xl/worksheets/sheet" + std::to_string(k) + ".xml";
    };
    if (open_fuzz_archive(data, size, name_of, z)) from_xlsx(z);
    return 0;
}
