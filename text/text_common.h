// The record every text extractor returns and the small text helpers the
// extractors share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct ExtractResult {
    bool ok = false;       // the extractor produced text
    std::string text;      // UTF-8, lines separated by LF
    std::string note;      // empty, or a Chinese sentence saying why there is no text
    uint64_t length = 0;   // byte length of text after post-processing; 0 before
    bool cut = false;      // post-processing cut the text at the caller's limit
    uint64_t work = 0;     // units of the document's budget spent reading it
};

// In place: drops every CR and shortens each run of LF to at most two.
void collapse_blank(std::string& text);

// Orders byte strings with runs of decimal digits compared by value, so
// "slide2.xml" comes before "slide10.xml".
bool natural_less(const std::string& a, const std::string& b);

// The ten PDF delimiters: % ( ) / < > [ ] { }
bool is_delim(unsigned char c);

// Appends the UTF-8 form of one code point (1 to 4 bytes); 0 appends nothing.
void append_utf16be(std::string& out, uint32_t code_point);

// Moves a byte position back to the first byte of the UTF-8 character it
// falls in; a position at or past the end gives the size.
size_t utf8_char_start(std::string_view s, size_t pos);

// Calls f with the text after each `begin` marker up to the next `end`
// marker (an unclosed section runs to the end of text).
template <class F>
void for_each_section(std::string_view text, std::string_view begin, std::string_view end, F f) {
    size_t p = 0;
    while ((p = text.find(begin, p)) != std::string_view::npos) {
        size_t a = p + begin.size();
        size_t e = text.find(end, a);
        if (e == std::string_view::npos) {
            f(text.substr(a));
            return;
        }
        f(text.substr(a, e - a));
        p = e + end.size();
    }
}

// Structural UTF-8 test: lead bytes and continuation bytes only.
bool valid_utf8(std::string_view bytes);

// Decodes legacy bytes with code page 936, 950 or 1252, whichever accepts them
// (936 or 950 by fewer private-use characters), else byte by byte as ISO 8859-1.
std::wstring bytes_to_w(std::string_view bytes);

// UTF-16 code units to UTF-8: surrogate pairs are joined, a lone surrogate
// becomes U+FFFD.
std::string utf16_to_utf8(const uint16_t* units, size_t count);
