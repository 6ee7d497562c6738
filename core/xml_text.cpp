/*
 * Decodes XML references in one pass: plain runs are copied, and at each '&' the name up to a ';'
 * within the bounded window is read as a numeric reference, encoded by append_utf8, or as one of
 * five named entities; anything else keeps its '&' and is copied as plain text on the next round.
 */
#include "core/xml_text.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/ascii.h"
#include "core/utf.h"

namespace {

constexpr size_t kMaxReference = 12;  // from '&' to ';'

// The code point of a numeric reference's text after "&#", or U+FFFD when it
// names no character.
uint32_t char_reference(std::string_view ref) {
    const bool hex = !ref.empty() && (ref[0] == 'x' || ref[0] == 'X');
    if (hex) ref.remove_prefix(1);
    if (ref.empty()) return 0xFFFD;
    uint64_t v = 0;  // at most 10 digits: no overflow
    for (char c : ref) {
        int d;
        if (hex) d = hex_value(c);
        else d = is_digit(c) ? c - '0' : -1;
        if (d < 0) return 0xFFFD;
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    }
    // "&#x41;" and "&#65;" both give 'A'; "&#xD800;" gives U+FFFD.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0xFFFD;
    return static_cast<uint32_t>(v);
}

}  // namespace

std::string decode_entities(std::string_view s) {
    static const std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        size_t amp = std::min(s.find('&', i), s.size());
        out.append(s.substr(i, amp - i));
        if (amp == s.size()) break;
        i = amp + 1;
        // Without a ';' in reach the '&' is copied alone and scanning goes on just after it, so "a
        // & b" stays as it is.
        size_t semi = s.substr(i, kMaxReference).find(';');
        if (semi == std::string_view::npos) {
            out += '&';
            continue;
        }
        std::string_view name = s.substr(i, semi);
        if (!name.empty() && name[0] == '#') {
            // "&#;" and "&#x;" reach char_reference with no digits and give U+FFFD.
            append_utf8(out, char_reference(name.substr(1)));
            i += semi + 1;
            continue;
        }
        bool known = false;
        for (const auto& [entity, c] : kNamed) {
            if (name != entity) continue;
            out += c;
            known = true;
            break;
        }
        // An unknown name such as "nbsp" keeps its '&', and the name and ';' are copied with the
        // next run.
        if (known) i += semi + 1;
        else out += '&';
    }
    return out;
}
