// The .xlsx sheet reader. An input that starts like a ZIP file is read as it
// is; any other is split at each pair of zero bytes into parts stored as the
// shared strings and then sheet1, sheet2, ..., so the fuzzer works on the
// XML scanning directly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sheet/xls.h"
#include "tests/zipreader/zip_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    if (in.compare(0, 2, "PK") != 0) {
        std::vector<zipbuild::Item> items;
        size_t start = 0;
        for (size_t k = 0; items.size() < 32; ++k) {
            size_t cut = in.find(std::string(2, '\0'), start);
            std::string name = k == 0 ? "xl/sharedStrings.xml" : "xl/worksheets/sheet" + std::to_string(k) + ".xml";
            items.push_back({name, in.substr(start, cut == std::string::npos ? std::string::npos : cut - start), 0});
            if (cut == std::string::npos) break;
            start = cut + 2;
        }
        in = zipbuild::build(items);
    }
    std::vector<xls::Sheet> sheets;
    std::string err;
    xls::parse_xlsx(std::vector<uint8_t>(in.begin(), in.end()), sheets, err);
    return 0;
}
