// The words of an academic-office timetable: week expressions and 30-bit
// week masks, Chinese period numerals, labelled fields of the title rows,
// and the built-in table of periods. Pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/tt_rows.h"

namespace tt {

struct DefaultSlot {
    int slot;
    const wchar_t* name;
    const wchar_t* start;
    const wchar_t* end;
};

inline constexpr DefaultSlot kDefaultSlots[6] = {
    {1, L"第一大节", L"08:00", L"09:40"}, {2, L"第二大节", L"10:00", L"11:40"},
    {3, L"第三大节", L"13:30", L"15:10"}, {4, L"第四大节", L"15:30", L"17:10"},
    {5, L"第五大节", L"18:00", L"19:40"}, {6, L"第六大节", L"19:50", L"21:30"},
};

// A space, a tab or the ideographic space U+3000.
bool is_blank(wchar_t c);

// kDefaultSlots as records.
std::vector<TimeSlot> default_slots();

// Week expressions such as "1-8,10-16周", "1-16周,18周" or "2-16周(双)".
uint32_t parse_weeks(const std::wstring& text);
// "1-8,10-16": runs of weeks joined with ','; empty for an empty mask.
std::wstring weeks_to_text(uint32_t mask);
bool week_in_bits(uint32_t mask, int week);
// True when a line of a course cell is its week line.
bool is_week_line(const std::wstring& text);

// Removes trailing "周" and blanks, then leading blanks.
void strip_week_decoration(std::wstring& text);
// The value after `label` (and any blanks or colons) up to the next blank.
bool grab_field(const std::wstring& text, const std::wstring& label, std::wstring& out);
// "十二" -> 12, "7" -> 7; 0 when unreadable.
int cn_number(const std::wstring& text);

// _wtoi: optional blanks and sign, then digits; saturates instead of overflowing.
int wtoi(const std::wstring& text);

}  // namespace tt
