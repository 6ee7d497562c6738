// The timetable sheet parser over a grid made from the input: rows end at LF,
// cells at TAB, and a CR inside a cell breaks its lines. Every cell text also
// goes through the week, numeral and date readers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/utf.h"
#include "timetable/dates.h"
#include "timetable/sheet_parser.h"
#include "timetable/weeks.h"

namespace {

tt::Grid grid_of(const std::wstring& text) {
    tt::Grid g(1);
    std::wstring cell;
    for (wchar_t c : text) {
        if (c == L'\t' || c == L'\n') {
            g.back().push_back(cell);
            cell.clear();
            if (c == L'\n') g.emplace_back();
        } else {
            cell += c;
        }
    }
    g.back().push_back(cell);
    return g;
}

void check_cell(const std::wstring& cell) {
    uint32_t mask = tt::parse_weeks(cell);
    if (mask >> 30) __builtin_trap();
    if (tt::parse_weeks(tt::weeks_to_text(mask)) != mask) __builtin_trap();
    tt::is_week_line(cell);
    tt::cn_number(cell);
    int m = tt::hm_to_minutes(cell);
    if (m < -1 || m > 47 * 60 + 59) __builtin_trap();
    tt::minutes_to_hm(m);
    if (tt::is_date(cell)) {
        int wd = tt::weekday_of(cell);
        if (wd < 1 || wd > 7) __builtin_trap();
        if (tt::weekday_of(tt::monday_of(cell)) != 1) __builtin_trap();
        tt::first_week_range(cell);
        tt::week_number_of(tt::monday_of(cell), tt::date_plus_days(cell, 100), 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring text = u16(std::string(reinterpret_cast<const char*>(data), size));
    tt::Grid g = grid_of(text);
    for (const auto& row : g)
        for (const std::wstring& cell : row) check_cell(cell);

    tt::ImportResult result;
    std::wstring err;
    bool ok = tt::parse_sheet(g, result, err);
    if (ok == result.entries.empty()) __builtin_trap();
    for (const tt::Entry& e : result.entries) {
        if (e.week_bits >> 30 || e.day < 0 || e.day > 7 || e.slot < 0 || e.slot > 30) __builtin_trap();
        if (e.name.empty()) __builtin_trap();
    }
    return 0;
}
