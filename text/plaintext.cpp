#include "text/plaintext.h"

#include <cstdint>
#include <vector>

#include "core/util.h"
#include "text/text_common.h"

namespace {

// Complete 16-bit units from `from` on; a trailing odd byte is ignored.
std::string decode_utf16(std::string_view b, size_t from, bool big_endian) {
    std::vector<uint16_t> units;
    units.reserve((b.size() - from) / 2);
    for (size_t i = from; i + 1 < b.size(); i += 2) {
        uint16_t lo = static_cast<uint8_t>(b[i]), hi = static_cast<uint8_t>(b[i + 1]);
        units.push_back(big_endian ? static_cast<uint16_t>(lo << 8 | hi) : static_cast<uint16_t>(hi << 8 | lo));
    }
    return utf16_to_utf8(units.data(), units.size());
}

std::string utf8_or_codepage(std::string_view b) {
    if (valid_utf8(b)) return std::string(b);
    return u8(bytes_to_w(b));
}

// Unmarked UTF-16LE: ASCII-heavy text has a zero high byte in most units.
bool looks_utf16le(std::string_view b) {
    if (b.size() < 4 || b.size() % 2) return false;
    size_t window = b.size() < 512 ? b.size() : 512;
    int zeros = 0;
    for (size_t i = 1; i < window; i += 2)
        if (b[i] == 0) ++zeros;
    return zeros > 32;
}

bool starts(std::string_view b, const char* mark) {
    return b.substr(0, std::char_traits<char>::length(mark)) == mark;
}

}  // namespace

std::string decode_plain_text(std::string_view b) {
    if (b.empty()) return {};
    if (b.size() == 2 && (starts(b, "\xFF\xFE") || starts(b, "\xFE\xFF"))) return {};
    if (b.size() >= 3) {
        if (starts(b, "\xEF\xBB\xBF")) return utf8_or_codepage(b.substr(3));
        if (starts(b, "\xFF\xFE")) return decode_utf16(b, 2, false);
        if (starts(b, "\xFE\xFF")) return decode_utf16(b, 2, true);
    }
    if (looks_utf16le(b)) return decode_utf16(b, 0, false);
    return utf8_or_codepage(b);
}
