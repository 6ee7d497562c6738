// Entity decoding of XML text, shared by the workbook reader (sheet/) and
// the document readers (text/), so that both read a reference alike.
#pragma once

#include <string>
#include <string_view>

// XML character data to UTF-8: the five named entities and numeric character
// references are replaced, other '&' stay as they are. A reference whose ';'
// is not within 12 bytes of its '&' is no reference. A numeric reference that
// names no character (0, a surrogate, past U+10FFFF, or no digits) gives U+FFFD.
std::string decode_entities(std::string_view text);
