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

// Structural UTF-8 test: lead bytes and continuation bytes only.
bool valid_utf8(std::string_view bytes);

// Decodes legacy bytes with code page 936, 950 or 1252, whichever accepts them
// (936 or 950 by fewer private-use characters), else byte by byte as ISO 8859-1.
std::wstring bytes_to_w(std::string_view bytes);

// UTF-16 code units to UTF-8: surrogate pairs are joined, a lone surrogate
// becomes U+FFFD.
std::string utf16_to_utf8(const uint16_t* units, size_t count);
