#include "text/plaintext.h"

#include <cstdint>
#include <vector>

#include "core/utf.h"
#include "text/text_common.h"

namespace {

// Complete 16-bit units from `from` on; a trailing odd byte is ignored, and
// in a head a trailing high surrogate too.
std::string decode_utf16(std::string_view b, size_t from, bool big_endian, bool head) {
    std::vector<uint16_t> units;
    units.reserve((b.size() - from) / 2);
    for (size_t i = from; i + 1 < b.size(); i += 2) {
        uint16_t lo = static_cast<uint8_t>(b[i]), hi = static_cast<uint8_t>(b[i + 1]);
        units.push_back(big_endian ? static_cast<uint16_t>(lo << 8 | hi) : static_cast<uint16_t>(hi << 8 | lo));
    }
    if (head && !units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
    return utf16_to_utf8(units.data(), units.size());
}

// The bytes without a UTF-8 sequence that their end cuts short.
std::string_view drop_cut_utf8(std::string_view b) {
    size_t start = utf8_char_start(b, b.empty() ? 0 : b.size() - 1);
    if (start == b.size() || b.size() - start > 3) return b;
    unsigned char lead = static_cast<unsigned char>(b[start]);
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return b.size() - start < need ? b.substr(0, start) : b;
}

// The bytes without a double-byte lead (GBK, Big5) that their end cuts short.
std::string_view drop_cut_lead(std::string_view b) {
    size_t i = 0;
    while (i < b.size()) i += static_cast<unsigned char>(b[i]) >= 0x81 ? 2 : 1;
    return i > b.size() ? b.substr(0, b.size() - 1) : b;
}

std::string utf8_or_codepage(std::string_view b, bool head) {
    std::string_view utf8 = head ? drop_cut_utf8(b) : b;
    if (valid_utf8(utf8)) return std::string(utf8);
    return u8(bytes_to_w(head ? drop_cut_lead(b) : b));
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

std::string decode_plain_text(std::string_view b, bool head) {
    if (b.empty()) return {};
    if (b.size() == 2 && (starts(b, "\xFF\xFE") || starts(b, "\xFE\xFF"))) return {};
    if (b.size() >= 3) {
        if (starts(b, "\xEF\xBB\xBF")) return utf8_or_codepage(b.substr(3), head);
        if (starts(b, "\xFF\xFE")) return decode_utf16(b, 2, false, head);
        if (starts(b, "\xFE\xFF")) return decode_utf16(b, 2, true, head);
    }
    // A head is cut at an even length, so unmarked UTF-16 keeps its test.
    if (looks_utf16le(b)) return decode_utf16(b, 0, false, head);
    return utf8_or_codepage(b, head);
}
