// The PDF reader over any bytes: the whole document, and the same bytes as a
// ToUnicode CMap, as string operands decoded through it, as a content stream
// and as glyph names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/pdf.h"
#include "text/pdf_fonts.h"
#include "text/pdf_tokens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    from_pdf(std::vector<uint8_t>(data, data + size));

    std::string_view s(reinterpret_cast<const char*>(data), size);
    CMap cmap = parse_cmap(s);
    const int width = size ? data[0] % 6 : 2;
    decode_pdf_string(s, &cmap, width);
    for (const Tok& t : tokenize_content(s))
        if (t.kind == TokKind::literal || t.kind == TokKind::hex) decode_pdf_string(t.text, &cmap, cmap_width(cmap));
    for (const char* name : {"uni", "u", ""}) glyph_name_char(std::string(name) + std::string(s.substr(0, 8)));
    return 0;
}
