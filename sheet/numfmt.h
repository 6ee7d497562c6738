// Numbers as a spreadsheet shows them: a cell's stored value under its
// number format code (the Excel format language that .xls and .xlsx files
// both carry), so that a date reads 2025-09-01 and not 45901. Pure functions
// over UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace numfmt {

// The code of a built-in format id, as the Chinese edition of Excel shows it
// where the id depends on the locale; empty for General and unknown ids.
std::string builtin(unsigned id);

// `value` under `code`: dates and times (serial days counted from 1899-12-30,
// or from 1904-01-01 when `date1904`), percentages, fixed decimals,
// thousands separators, scientific notation, quoted and escaped literals,
// and sections for negative numbers and zero. An empty code, "General" and
// codes this does not understand give the General form.
std::string format(double value, std::string_view code, bool date1904 = false);

// The General form: integers as digits, other numbers with at most 15
// significant digits and no trailing zeros.
std::string general(double value);

}  // namespace numfmt
