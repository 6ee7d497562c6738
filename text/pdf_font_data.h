// Font data of the PDF reader, generated from a data package (see
// scripts/gen_pdf_font_data.py): the Adobe Glyph List, the base encodings
// and the widths of the 14 standard fonts.
#pragma once

#include <cstdint>
#include <string_view>

// The character of an Adobe Glyph List name, or 0.
uint32_t agl_char(std::string_view name);

// Code -> character of "WinAnsiEncoding", "MacRomanEncoding",
// "StandardEncoding" or "SymbolEncoding" (256 entries, 0 for none), or null.
const uint16_t* base_encoding(std::string_view name);

// Glyph-space widths of a standard font ("Helvetica-Bold") by code of its
// usual encoding (WinAnsi; Symbol and ZapfDingbats their own), 256 entries,
// 0 where it has no glyph; null for any other font.
const uint16_t* standard_font_widths(std::string_view name);
