/*
 * Turns the timetable into iCalendar text, one VEVENT per placeable entry, after a fixed VCALENDAR
 * header and an Asia/Shanghai VTIMEZONE block. For each entry, entry_weeks gives its week numbers
 * and period_times gives its minutes. The weeks are then compressed into a weekly or fortnightly
 * RRULE with a COUNT, plus EXDATEs for the skipped weeks. Every content line that can be long goes
 * through ics_fold, and free text goes through ics_escape. UIDs are a hash of the term's first
 * Monday, the name, the day and the period, plus a counter for repeats.
 */
#include "timetable/ics.h"

#include <cstdio>

#include "core/app.h"
#include "core/sha256.h"
#include "core/strings.h"
#include "core/utf.h"
#include "timetable/dates.h"
#include "timetable/weeks.h"

namespace tt {
namespace {

// Week bits are only looked at up to this week, so later weeks in the bits are not exported.
constexpr int kMaxWeek = 30;

// China has kept UTC+8 without daylight saving since 1991; one STANDARD
// block covers every date a term can have.
const char kTimezone[] =
    "BEGIN:VTIMEZONE\r\n"
    "TZID:Asia/Shanghai\r\n"
    "X-LIC-LOCATION:Asia/Shanghai\r\n"
    "BEGIN:STANDARD\r\n"
    "DTSTART:19700101T000000\r\n"
    "TZOFFSETFROM:+0800\r\n"
    "TZOFFSETTO:+0800\r\n"
    "TZNAME:CST\r\n"
    "END:STANDARD\r\n"
    "END:VTIMEZONE\r\n";

// "20250901T080000" for a day (days since 1970) and minutes after midnight.
std::string local_stamp(int64_t days, int minutes) {
    int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    char buf[32];
    snprintf(buf, sizeof buf, "%04lld%02u%02uT%02d%02d00", static_cast<long long>(y), m, d,
             minutes / 60, minutes % 60);
    return buf;
}

std::string utc_stamp(int64_t t) {
    // Floor division, so times before 1970 land on the previous day with a non-negative remaining
    // number of seconds.
    int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    int64_t secs = t - days * 86400;
    char sec[8];
    snprintf(sec, sizeof sec, "%02d", static_cast<int>(secs % 60));
    // The first 13 characters, "YYYYMMDDTHHMM", come from local_stamp, and the seconds are
    // appended. For t = 90061: day 1, 3661 s, so "19700102T0101" + "01Z".
    return local_stamp(days, static_cast<int>(secs / 60)).substr(0, 13) + sec + "Z";
}

// The first period with that number decides. Hours past 23, which hm_to_minutes allows, make the
// period unusable here, as does an end not after the start.
bool period_times(const std::vector<TimeSlot>& slots, int slot, int& start, int& end) {
    for (const TimeSlot& s : slots) {
        if (s.slot != slot) continue;
        start = hm_to_minutes(u16(s.start));
        end = hm_to_minutes(u16(s.end));
        return start >= 0 && end > start && end < 24 * 60;
    }
    return false;
}

std::string uid_for(const std::wstring& monday, const Entry& e, int ordinal) {
    // The unit separator (0x1F) keeps fields from running together, so a name ending in a digit
    // cannot collide with a different day or period.
    std::string key = u8(monday) + '\x1f' + e.name + '\x1f' + std::to_string(e.day) + '\x1f' +
                      std::to_string(e.slot);
    Sha256Stream h;
    h.update(key.data(), key.size());
    // The ordinal separates entries that share a name, day and period. Without it those entries
    // would get the same UID.
    return h.finish_hex().substr(0, 24) + "-" + std::to_string(ordinal) + "@quillfolio";
}

void add_line(std::string& out, const std::string& line) { out += ics_fold(line); }

}  // namespace

std::vector<int> entry_weeks(const Entry& e, int term_weeks) {
    std::vector<int> weeks;
    // No week bits means every term week, 1..term_weeks.
    if (e.week_bits == 0) {
        int n = term_weeks > 0 ? term_weeks : 20;
        for (int w = 1; w <= n; ++w) weeks.push_back(w);
        return weeks;
    }
    for (int w = 1; w <= kMaxWeek; ++w)
        if (week_in_bits(e.week_bits, w)) weeks.push_back(w);
    return weeks;
}

std::string ics_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case ';': out += "\\;"; break;
        case ',': out += "\\,"; break;
        case '\n': out += "\\n"; break;
        // Carriage returns are dropped, so CRLF text becomes a single escaped line break.
        case '\r': break;
        default: out += c;
        }
    }
    return out;
}

std::string ics_fold(const std::string& line) {
    std::string out;
    size_t pos = 0, room = 75;
    // Lengths are in bytes. The first line holds 75 bytes, and each continuation holds 74 after
    // its leading space.
    while (line.size() - pos > room) {
        size_t cut = pos + room;
        while (cut > pos && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        if (cut == pos) cut = pos + room;  // not UTF-8: cut anywhere rather than stall
        out.append(line, pos, cut - pos);
        out += "\r\n ";
        pos = cut;
        room = 74;  // the leading space of a continuation line counts
    }
    out.append(line, pos, std::string::npos);
    out += "\r\n";
    return out;
}

bool timetable_ics(const TermInfo& term, const std::vector<Entry>& entries,
                   const std::vector<TimeSlot>& slots, int64_t stamp, IcsExport& out,
                   std::string& err) {
    out = IcsExport{};
    const std::wstring start = u16(trim(term.start));
    const std::wstring monday = monday_of(start);
    int64_t first_day = 0;
    // An empty start never counts, even if monday_of's result happened to parse.
    if (start.empty() || !read_date(monday, first_day)) {
        err = "尚未设置开学日期，无法导出日历：请先在课表设置里填写开学日期。";
        return false;
    }

    std::string body;
    std::vector<std::string> seen;
    for (const Entry& e : entries) {
        int from = 0, to = 0;
        std::vector<int> weeks = entry_weeks(e, term.weeks);
        if (e.day < 1 || e.day > 7 || weeks.empty() || !period_times(slots, e.slot, from, to)) {
            // Skipped entries are collected even when the export fails later.
            out.skipped.push_back(e.name);
            continue;
        }
        std::string key = e.name + '\x1f' + std::to_string(e.day) + '\x1f' + std::to_string(e.slot);
        int ordinal = 0;
        // Counts earlier placed entries with the same key, so the first gets 0, the next 1, and so
        // on.
        for (const std::string& k : seen) ordinal += k == key;
        seen.push_back(key);

        // Every other week when the weeks share a parity, else every week;
        // the weeks in that stride the class skips become EXDATEs.
        int step = 1;
        // A single week keeps step 1 and count 1, so no RRULE is written.
        if (weeks.size() > 1) {
            step = 2;
            for (int w : weeks)
                if ((w - weeks[0]) % 2 != 0) step = 1;
        }
        // Number of stride occurrences from the first to the last week. For weeks {1,3,7}: step 2,
        // (7-1)/2 + 1 = 4 occurrences.
        const int count = (weeks.back() - weeks[0]) / step + 1;
        auto day_of_week = [&](int w) { return first_day + (w - 1) * 7 + (e.day - 1); };
        std::string exdates;
        // Walks the stride and each time advances i through `weeks`, which is ascending. A stride
        // week not in the list becomes an EXDATE. For {1,3,7} that is week 5; for {1,2,4}, with
        // step 1, it is week 3.
        for (int w = weeks[0], i = 0; w <= weeks.back(); w += step) {
            if (i < static_cast<int>(weeks.size()) && weeks[i] == w) {
                ++i;
                continue;
            }
            // Each EXDATE uses the start time, matching the DTSTART of that occurrence.
            exdates += (exdates.empty() ? "" : ",") + local_stamp(day_of_week(w), from);
        }

        body += "BEGIN:VEVENT\r\n";
        add_line(body, "UID:" + uid_for(monday, e, ordinal));
        add_line(body, "DTSTAMP:" + utc_stamp(stamp));
        add_line(body, "DTSTART;TZID=Asia/Shanghai:" + local_stamp(day_of_week(weeks[0]), from));
        add_line(body, "DTEND;TZID=Asia/Shanghai:" + local_stamp(day_of_week(weeks[0]), to));
        if (count > 1)
            add_line(body, "RRULE:FREQ=WEEKLY;" + std::string(step == 2 ? "INTERVAL=2;" : "") +
                               "COUNT=" + std::to_string(count));
        if (!exdates.empty()) add_line(body, "EXDATE;TZID=Asia/Shanghai:" + exdates);
        add_line(body, "SUMMARY:" + ics_escape(e.name));
        if (!e.place.empty()) add_line(body, "LOCATION:" + ics_escape(e.place));
        std::string desc;
        if (!e.teacher.empty()) desc += "教师：" + e.teacher + "\n";
        // The teacher and note are escaped together with the rest of the description, so their
        // line breaks become \n.
        desc += "周次：" + (e.week_bits ? u8(weeks_to_text(e.week_bits)) + "周" : "全部教学周");
        if (!e.note.empty()) desc += "\n备注：" + e.note;
        add_line(body, "DESCRIPTION:" + ics_escape(desc));
        body += "END:VEVENT\r\n";
        ++out.events;
    }
    // Nothing is produced unless at least one entry could be placed. `out.text` stays empty then.
    if (out.events == 0) {
        err = "课程表里没有可以写入日历的课（需要星期和节次时间）。";
        return false;
    }
    out.text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    add_line(out.text, std::string("PRODID:-//Quillfolio//Quillfolio ") + app_version() + "//ZH");
    out.text += "CALSCALE:GREGORIAN\r\nMETHOD:PUBLISH\r\n";
    add_line(out.text, "X-WR-CALNAME:" + ics_escape(term.term.empty() ? "课程表" : term.term + " 课程表"));
    out.text += "X-WR-TIMEZONE:Asia/Shanghai\r\n";
    // The time zone block precedes the events that refer to it by TZID.
    out.text += kTimezone;
    out.text += body;
    out.text += "END:VCALENDAR\r\n";
    return true;
}

}  // namespace tt
