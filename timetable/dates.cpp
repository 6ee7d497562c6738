/*
 * Converts between "Y-M-D" date text, day counts since 1970-01-01 and civil dates, between "H:M"
 * text and minutes after midnight, and from dates to weekdays and teaching weeks. Every text
 * function first turns its date into a day count through read_date and then does arithmetic on
 * that count. Unreadable input never throws: each function falls back to a fixed result, such as
 * the input unchanged, Monday, 0 or -1.
 */
#include "timetable/dates.h"

#include "core/ascii.h"
#include "core/strings.h"
#include "core/utf.h"
#include "timetable/weeks.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace tt {

namespace {


// Reads up to `count` integers separated by `sep` as swscanf("%d<sep>%d...")
// does, saturating instead of overflowing; returns how many were read.
int scan_ints(const std::wstring& text, wchar_t sep, int count, int* out) {
    // Only numbers and separators are consumed. Text after the last wanted number is ignored, so
    // "2025-9-1x" still yields three values.
    size_t i = 0;
    int got = 0;
    while (got < count) {
        if (got > 0) {
            // The separator must follow the previous number directly. In "2025 - 9" the space
            // stops the scan after one value.
            if (i >= text.size() || text[i] != sep) break;
            i++;
        }
        while (i < text.size() && is_space(text[i])) i++;
        bool neg = false;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) neg = text[i++] == L'-';
        if (i >= text.size() || !is_digit(text[i])) break;
        long long v = 0;
        for (; i < text.size() && is_digit(text[i]); i++)
            if (v <= INT_MAX) v = v * 10 + (text[i] - L'0');
        if (v > INT_MAX) v = INT_MAX;
        out[got++] = static_cast<int>(neg ? -v : v);
    }
    return got;
}

std::wstring date_text(int64_t days) {
    int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    char buf[48];
    snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return std::wstring(buf, buf + strlen(buf));
}

int weekday_of_days(int64_t days) {
    // Day 0 (1970-01-01) was a Thursday, hence the +4. Adding 7 to a negative remainder keeps
    // pre-1970 days in 0..6. Day -1 gives 3, Wednesday. Remainder 0 is Sunday, reported as 7.
    int64_t r = (days + 4) % 7;
    if (r < 0) r += 7;
    return r == 0 ? 7 : static_cast<int>(r);
}

}  // namespace

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the previous year and a leap
    // day falls at the end of the year.
    y -= m <= 2;
    // Eras are 400-year blocks of 146097 days. Subtracting 399 before dividing makes the division
    // floor for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year from March 1, where 153 days cover five months. March 1 gives (0+2)/5 = 0
    // and May 1 gives (306+2)/5 = 61.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the origin from the era base, 0000-03-01, to 1970-01-01. For 2000-03-01: era 5,
    // doe 0, so 5*146097 - 719468 = 11017.
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The subtracted and added quotients remove the leap days within the era, so that dividing by
    // 365 yields the year of the era.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 count from the March-based year, so they move back into the next calendar
    // year.
    y = yoe + era * 400 + (m <= 2);
}

bool read_date(const std::wstring& text, int64_t& days) {
    int v[3];
    if (scan_ints(text, L'-', 3, v) != 3) return false;
    // Only years after 1900, months 1..12 and days 1..31 pass. The day is not checked against the
    // month's length.
    if (v[0] <= 1900 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31) return false;
    days = days_from_civil(v[0], static_cast<unsigned>(v[1]), static_cast<unsigned>(v[2]));
    return true;
}

int hm_to_minutes(const std::wstring& text) {
    int v[2];
    // "8:30" fails the ':' scan only when fewer than two numbers are read. "8.30" stops after 8
    // there and is read by the '.' scan. "8:10" gives 490.
    if (scan_ints(text, L':', 2, v) != 2 && scan_ints(text, L'.', 2, v) != 2) return -1;
    // Hours up to 47 allow times after midnight of the same day.
    if (v[0] < 0 || v[0] > 47 || v[1] < 0 || v[1] > 59) return -1;
    return v[0] * 60 + v[1];
}

std::wstring minutes_to_hm(int minutes) {
    if (minutes < 0) minutes = 0;
    char buf[16];
    // Hours wrap at 24, so 1530 minutes (25:30) prints "01:30".
    snprintf(buf, sizeof buf, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
    return std::wstring(buf, buf + strlen(buf));
}

bool is_date(const std::wstring& text) {
    int64_t days;
    return read_date(text, days);
}

int weekday_of(const std::wstring& date) {
    int64_t days;
    // An unreadable date counts as Monday.
    return read_date(date, days) ? weekday_of_days(days) : 1;
}

int week_number_of(const std::wstring& start, const std::wstring& date, int max_weeks) {
    int64_t from, to;
    if (!read_date(start, from) || !read_date(date, to) || to < from) return 0;
    // Full weeks after start, plus one. Start 2025-02-24 and date 2025-03-05 are 9 days apart, so
    // 9/7 + 1 = 2.
    int64_t w = (to - from) / 7 + 1;
    if (max_weeks >= 1 && w > max_weeks) return 0;
    return w > INT_MAX ? INT_MAX : static_cast<int>(w);
}

std::wstring monday_of(const std::wstring& date) {
    int64_t days;
    if (!read_date(date, days)) return date;
    return date_text(days - (weekday_of_days(days) - 1));
}

std::wstring date_plus_days(const std::wstring& date, int n) {
    int64_t days;
    if (!read_date(date, days)) return date;
    return date_text(days + n);
}

std::wstring first_week_range(const std::wstring& date) {
    std::wstring monday = monday_of(date);
    return monday + L" ~ " + date_plus_days(monday, 6);
}

int term_week_of(const TermInfo& term, const std::wstring& date) {
    const std::string start = trim(term.start);
    if (start.empty()) return 1;
    int weeks = term.weeks > 0 ? term.weeks : 20;
    // Counting from the Monday of the start date makes the whole week containing the start week 1,
    // whatever weekday the start is. A term without a positive week count is treated as 20 weeks.
    return week_number_of(monday_of(u16(start)), date, weeks);
}

bool meets_in_week(const Entry& e, int week) {
    // week_bits 0 means every week, but only from week 1 on. week 0 from term_week_of never
    // matches.
    return week >= 1 && (e.week_bits == 0 || week_in_bits(e.week_bits, week));
}

// The pointers point into `entries` and stay valid only while that vector is not resized or
// destroyed.
std::vector<const Entry*> entries_at(const std::vector<Entry>& entries, int day, int slot) {
    std::vector<const Entry*> out;
    for (const Entry& e : entries)
        if (e.day == day && e.slot == slot) out.push_back(&e);
    return out;
}

}  // namespace tt
