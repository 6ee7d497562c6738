// The .xlsx sheet reader. An input that starts like a ZIP file is read as it
// is; any other is split at each pair of zero bytes into parts stored as the
// shared strings and then sheet1, sheet2, ..., so the fuzzer works on the
// XML scanning directly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/ooxml_fuzz_input.h"
#include "sheet/xls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto name_of = [](size_t k) {
        return k == 0 ? std::string("xl/sharedStrings.xml") : "xl/worksheets/sheet" + std::to_string(k) + ".xml";
    };
    std::string in = fuzz_archive_bytes(data, size, name_of);
    std::vector<xls::Sheet> sheets;
    std::string err;
    xls::parse_xlsx(std::vector<uint8_t>(in.begin(), in.end()), sheets, err);
    return 0;
}
