/*
 * Turns Unix seconds into local date and time text through os::local_time, and reads a typed
 * year-month-day back into seconds through os::make_local_time. Each writer has fixed fallback
 * text for when the conversion fails.
 */
#include "core/dates.h"

#include <cstdio>
#include <ctime>

#include "core/os.h"
#include "core/strings.h"

std::string format_time(int64_t t) {
    std::tm tm{};
    // A failed conversion yields this fixed text instead of an empty string.
    if (!os::local_time(t, tm)) return "1970-01-01 08:00:00";
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string format_date(int64_t t) {
    std::tm tm{};
    if (!os::local_time(t, tm)) return "1970-01-01";
    char buf[32];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string now_stamp() { return format_time(os::now()); }
std::string today_str() { return format_date(os::now()); }

std::string stamp_compact() {
    std::tm tm{};
    if (!os::local_time(os::now(), tm)) return "19700101-000000";
    char buf[64];
    snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

int64_t parse_date(const std::string& text) {
    std::string s = trim(text);
    if (s.size() < 8) return 0;
    int y = 0, m = 0, d = 0;
    if (sscanf(s.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return 0;
    // Only coarse bounds are checked here: a day of 31 passes for every month.
    if (y < 1970 || m < 1 || m > 12 || d < 1 || d > 31) return 0;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    // Noon, so a shift of a few hours from the clock change still lands on the same date.
    tm.tm_hour = 12;
    tm.tm_isdst = 0;
    int64_t t = os::make_local_time(tm);
    // A failed or pre-1970 conversion gives 0, the same value as rejected text.
    return t < 0 ? 0 : t;
}
