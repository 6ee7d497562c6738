// Dates ("YYYY-MM-DD", read leniently as Y-M-D), times of day ("HH:MM"),
// days of the week (1 = Monday ... 7 = Sunday) and teaching weeks counted
// from the Monday of the term's first week. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/tt_rows.h"

namespace tt {

// Minutes since midnight of "H:M" or "H.M" (hours up to 47), or -1.
int hm_to_minutes(const std::wstring& text);
std::wstring minutes_to_hm(int minutes);

bool is_date(const std::wstring& text);
// Days since 1970-01-01 of a "Y-M-D" date; false when it is unreadable.
bool read_date(const std::wstring& text, int64_t& days);
int weekday_of(const std::wstring& date);
// Week of `date` counted from `start` (week 1 holds start), or 0 when outside
// 1..max_weeks; max_weeks below 1 sets no upper limit.
int week_number_of(const std::wstring& start, const std::wstring& date, int max_weeks);
std::wstring monday_of(const std::wstring& date);
std::wstring date_plus_days(const std::wstring& date, int days);
// "2025-02-24 ~ 2025-03-02" for any day of that week.
std::wstring first_week_range(const std::wstring& date);

// The teaching week a date falls in, as the home page and `qf tt show` use
// it: 0 outside the term (before the Monday of its first week or after its
// last week), 1 when the term has no start date.
int term_week_of(const TermInfo& term, const std::wstring& date);

// True when the entry meets in that week; an entry with no weeks set meets
// in every week of the term, and nothing meets in week 0 (outside the term).
bool meets_in_week(const Entry& e, int week);

// Every entry at that day and period, in vector order; weeks are not considered.
std::vector<const Entry*> entries_at(const std::vector<Entry>& entries, int day, int slot);

// Days since 1970-01-01 in the proleptic Gregorian calendar, and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d);
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d);

}  // namespace tt
