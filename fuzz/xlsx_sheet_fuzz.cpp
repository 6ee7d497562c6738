// The .xlsx sheet reader. Inputs are shaped as for the XLSX extractor: the
// first part is the shared strings, the rest are sheet1, sheet2, ...
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/ooxml_fuzz_input.h"
#include "sheet/xls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZipReader z;
    auto name_of = [](size_t k) {
        return k == 0 ? std::string("xl/sharedStrings.xml") : "xl/worksheets/sheet" + std::to_string(k) + ".xml";
    };
    if (!open_fuzz_archive(data, size, name_of, z)) return 0;
    std::vector<xls::Sheet> sheets;
    std::string err;
    xls::parse_xlsx(z.data, sheets, err);
    return 0;
}
