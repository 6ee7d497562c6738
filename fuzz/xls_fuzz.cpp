// The .xls reader: an input that starts with the compound-file signature is
// read as a whole file, any other as a bare BIFF8 record stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sheet/xls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<xls::Sheet> sheets;
    std::string err;
    if (size >= 8 && std::memcmp(data, kSignature, 8) == 0)
        xls::read_workbook_bytes(bytes, sheets, err, nullptr, xls::Cells::shown);
    else
        xls::parse_biff(bytes, sheets, err, nullptr, xls::Cells::shown);
    return 0;
}
