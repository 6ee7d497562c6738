/*
 * Hands conversions between wide and UTF-8 text to the os layer, and encodes single code points to
 * UTF-8 itself.
 */
#include "core/utf.h"

#include <cstdint>
#include <string>

#include "core/os.h"

std::string u8(const std::wstring& w) { return os::wide_to_utf8(w); }
std::wstring u16(const std::string& s) { return os::utf8_to_wide(s); }

void append_utf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF) cp = 0xFFFD;
    // The byte count follows the range, with the lead byte carrying the length: U+20AC gives E2 82
    // AC.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
