// Plain-text files to UTF-8: byte-order marks, unmarked UTF-16LE, UTF-8, and
// the legacy code pages as a fallback.
#pragma once

#include <string>
#include <string_view>

// Never fails: bytes no code page accepts are read as ISO 8859-1. Zero code
// units stay in the result.
std::string decode_plain_text(std::string_view bytes);
