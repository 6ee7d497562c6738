// Plain-text files to UTF-8: byte-order marks, unmarked UTF-16LE, UTF-8, and
// the legacy code pages as a fallback.
#pragma once

#include <string>
#include <string_view>

// Never fails: bytes no code page accepts are read as ISO 8859-1. Zero code
// units stay in the result. `head`: the bytes are the start of a longer file,
// so a character cut short at their end is left out instead of making the
// whole text fail its encoding test.
std::string decode_plain_text(std::string_view bytes, bool head = false);
