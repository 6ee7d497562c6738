// A page's content stream turned into positioned text runs: the text state
// (Tm, Td, TD, T*, TL, Tc, Tw, Tz, Ts, TJ adjustments) and the graphics state
// that moves text (cm, q/Q) place every shown string, and the font's glyph
// widths give where it ends.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "text/pdf_fonts.h"

using FontTable = std::map<std::string, const PdfFont*, std::less<>>;

// Appends the lines of one page's content to `out`, stopping once `out`
// passes `room` bytes.
void content_lines(std::string_view content, const FontTable& fonts, std::string& out, size_t room);
