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

#include "core/work.h"
#include "text/pdf_fonts.h"

using FontTable = std::map<std::string, const PdfFont*, std::less<>>;

// A form XObject drawn by "Do": its content, the fonts it uses and its matrix.
struct PdfForm {
    std::string content;
    const FontTable* fonts = nullptr;
    double matrix[6] = {1, 0, 0, 1, 0, 0};
    int num = -1;  // its object
};

// Finds the form of a name in the resources of the content that draws it
// (`fonts` being those resources' fonts); false when the name is no form.
using FormLookup = std::function<bool(std::string_view name, const FontTable* fonts, PdfForm& form)>;

// Appends the lines of one page's content to `out`, stopping once `out`
// (with the line being built) passes `room` bytes. Forms are drawn through
// `forms` when it is set. Every token and glyph is charged to `work` when
// given, and the walk ends when it says so.
void content_lines(std::string_view content, const FontTable& fonts, std::string& out, size_t room,
                   const FormLookup& forms = nullptr, Work* work = nullptr);
