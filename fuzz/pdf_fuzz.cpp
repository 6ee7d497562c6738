// The PDF reader over any bytes: the whole document, and the same bytes as a
// ToUnicode CMap, as string operands decoded through it and as a content
// stream.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/pdf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    from_pdf(std::vector<uint8_t>(data, data + size));

    std::string_view s(reinterpret_cast<const char*>(data), size);
    CMap cmap = parse_cmap(s);
    const int width = size ? data[0] % 6 : 2;
    decode_pdf_string(s, &cmap, width);
    for (const Tok& t : tokenize_content(s))
        if (t.kind <= 1) decode_pdf_string(t.text, &cmap, cmap_width(cmap));
    return 0;
}
