// The timetable as an iCalendar file (RFC 5545) for the student's phone or
// mail calendar: one weekly series a class meeting, dated from the term start.
// Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/tt_rows.h"

namespace tt {

struct IcsExport {
    std::string text;                 // the whole file, CRLF line ends
    int events = 0;
    std::vector<std::string> skipped; // names of meetings with no day or no period time
};

// The weeks an entry meets in, ascending: its own weeks, or every week of the
// term (`term_weeks`, 20 when not above 0) when it has none.
std::vector<int> entry_weeks(const Entry& e, int term_weeks);

// Writes one VEVENT series per entry with a day and a period whose times are
// known: DTSTART/DTEND in Asia/Shanghai, a weekly RRULE (every other week when
// all its weeks share a parity) and EXDATE for the weeks it skips. UIDs come
// from the term's first Monday, the name, the day and the period, so that a
// re-export of the same term updates the events it wrote before. `stamp` is
// the DTSTAMP (seconds since 1970, UTC). False, with the reason, when the
// term has no start date or no entry can be placed.
bool timetable_ics(const TermInfo& term, const std::vector<Entry>& entries,
                   const std::vector<TimeSlot>& slots, int64_t stamp, IcsExport& out,
                   std::string& err);

// RFC 5545 TEXT escaping (backslash, semicolon, comma, line break).
std::string ics_escape(const std::string& text);
// One content line folded at 75 octets, never inside a UTF-8 sequence, with CRLF.
std::string ics_fold(const std::string& line);

}  // namespace tt
