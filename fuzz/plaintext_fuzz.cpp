// Plain-text decoding and the shared text helpers over any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/utf.h"
#include "core/xml_text.h"
#include "text/plaintext.h"
#include "text/text_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text = decode_plain_text(bytes);
    collapse_blank(text);
    // A head of a longer file never yields ill-formed UTF-8 from a cut character.
    if (!valid_utf8(decode_plain_text(bytes, true))) __builtin_trap();
    decode_entities(bytes);
    valid_utf8(bytes);
    u8(bytes_to_w(bytes));
    std::string a(bytes.substr(0, size / 2)), b(bytes.substr(size / 2));
    if (natural_less(a, b) && natural_less(b, a)) __builtin_trap();
    return 0;
}
