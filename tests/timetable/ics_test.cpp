/*
 * Checks the iCalendar export. ics_fold splits long lines, ics_escape escapes text values, and
 * timetable_ics turns a TermInfo, entries and period times into VEVENTs. Each entry's week_bits
 * becomes a weekly RRULE: INTERVAL=2 for odd or even weeks, EXDATE for gaps, and no rule for a
 * single week. Dates are counted from the Monday of the start date's week and written in the
 * Asia/Shanghai zone. The helpers cut one event out of the output by its SUMMARY and read its UID,
 * so events can be checked one at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "timetable/ics.h"
#include "timetable/weeks.h"

using namespace tt;

namespace {

// Every test entry has the same place, so each event's LOCATION line can be checked the same way.
Entry entry(const char* name, int day, int slot, const wchar_t* weeks) {
    Entry e;
    e.name = name;
    e.day = day;
    e.slot = slot;
    e.place = "教二-101";
    e.week_bits = parse_weeks(weeks);
    return e;
}

// A 16-week term, which also bounds 每周 below; the start date varies by test and may be empty.
TermInfo term(const char* start) {
    TermInfo t;
    t.term = "2025-2026-2";
    t.start = start;
    t.weeks = 16;
    return t;
}

// The lines of one VEVENT, found by its SUMMARY.
std::string event_of(const std::string& ics, const std::string& name) {
    // The line end is part of the search, so a name that is a prefix of another does not match.
    // rfind from the SUMMARY finds that event's own BEGIN. An empty result means there is no such
    // event.
    size_t at = ics.find("SUMMARY:" + name + "\r\n");
    if (at == std::string::npos) return "";
    size_t begin = ics.rfind("BEGIN:VEVENT", at);
    return ics.substr(begin, ics.find("END:VEVENT", at) - begin);
}

std::string uid_of(const std::string& event) {
    // The result runs from "UID:" up to the line end, prefix included; the text passed in must
    // contain a UID.
    size_t at = event.find("UID:");
    return event.substr(at, event.find("\r\n", at) - at);
}

}  // namespace

TEST(Ics, FoldsAt75OctetsBetweenCharacters) {
    std::string cjk;
    for (int i = 0; i < 60; ++i) cjk += "课";
    for (const std::string& line : {std::string(75, 'a'), std::string(76, 'a'), std::string(300, 'b'),
                                    "SUMMARY:" + cjk, "X:" + cjk}) {
        // For every input, each physical line has at most 75 octets, continuation lines start with
        // one space, and unfolding gives back the input. The 60 three-byte 课 characters force cuts
        // that must fall between characters.
        std::string folded = ics_fold(line);
        ASSERT_EQ(folded.substr(folded.size() - 2), "\r\n");
        std::string unfolded;
        size_t pos = 0;
        while (pos < folded.size()) {
            size_t end = folded.find("\r\n", pos);
            std::string part = folded.substr(pos, end - pos);
            EXPECT_LE(part.size(), 75u) << line;
            if (pos > 0) {
                ASSERT_EQ(part[0], ' ');
                part.erase(0, 1);
            }
            // A physical line never starts inside a UTF-8 sequence.
            EXPECT_NE(static_cast<unsigned char>(part[0]) & 0xC0, 0x80) << line;
            unfolded += part;
            pos = end + 2;
        }
        EXPECT_EQ(unfolded, line);
    }
    // Exactly 75 octets need no fold.
    EXPECT_EQ(ics_fold(std::string(75, 'a')), std::string(75, 'a') + "\r\n");
    // Bytes that are not UTF-8 are still cut, not looped over.
    EXPECT_EQ(ics_fold(std::string(100, '\x80')).size(), 105u);
}

TEST(Ics, EscapesText) {
    // Comma, semicolon and backslash gain a backslash, and CRLF becomes a backslash followed by n.
    EXPECT_EQ(ics_escape("理科楼A,101;3层\\东\r\n侧"), "理科楼A\\,101\\;3层\\\\东\\n侧");
}

TEST(Ics, WeeksBecomeRulesAndExceptions) {
    // 2026-03-04 is a Wednesday: week 1 starts on Monday 2026-03-02.
    std::vector<Entry> entries = {
        entry("单周", 1, 1, L"1-15周(单)"),   entry("双周", 2, 2, L"2-16周(双)"),
        entry("有空档", 3, 3, L"1-4,7-8周"),  entry("一次", 4, 4, L"5周"),
        entry("每周", 5, 6, L""),              entry("无时段", 0, 0, L"1-16周"),
        entry("第九节", 1, 9, L"1-16周"),
    };
    IcsExport out;
    std::string err;
    // Monday 2026-03-02 is week 1. Period 1 runs 08:00-09:40, period 2 starts 10:00, 3 at 13:30, 4
    // at 15:30 and 6 at 19:50.
    ASSERT_TRUE(timetable_ics(term("2026-03-04"), entries, default_slots(), 0, out, err)) << err;
    // Entries with day 0, or with a period missing from default_slots (9 here), are left out and
    // named in input order.
    EXPECT_EQ(out.events, 5);
    EXPECT_EQ(out.skipped, (std::vector<std::string>{"无时段", "第九节"}));

    struct Case {
        const char* name;
        std::vector<std::string> lines;  // each must be in the event
        std::vector<std::string> absent;
    };
    // 单周 meets 8 times two weeks apart, covering 1 to 15. 双周 starts in week 2, on 2026-03-10. 有空档
    // is 8 weekly Wednesdays from 2026-03-04, with weeks 5 and 6 (2026-04-01 and 2026-04-08)
    // excluded. 一次 is week 5's Thursday, 2026-04-02, with no rule.
    const Case cases[] = {
        {"单周",
         {"DTSTART;TZID=Asia/Shanghai:20260302T080000", "DTEND;TZID=Asia/Shanghai:20260302T094000",
          "RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=8"},
         {"EXDATE"}},
        {"双周", {"DTSTART;TZID=Asia/Shanghai:20260310T100000", "RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=8"}, {"EXDATE"}},
        {"有空档",
         {"DTSTART;TZID=Asia/Shanghai:20260304T133000", "RRULE:FREQ=WEEKLY;COUNT=8",
          "EXDATE;TZID=Asia/Shanghai:20260401T133000,20260408T133000"},
         {}},
        {"一次", {"DTSTART;TZID=Asia/Shanghai:20260402T153000"}, {"RRULE", "EXDATE"}},
        // No weeks set: every week of the term's 16.
        {"每周", {"DTSTART;TZID=Asia/Shanghai:20260306T195000", "RRULE:FREQ=WEEKLY;COUNT=16"}, {"EXDATE"}},
    };
    for (const Case& c : cases) {
        std::string ev = event_of(out.text, c.name);
        ASSERT_FALSE(ev.empty()) << c.name;
        for (const std::string& line : c.lines) EXPECT_NE(ev.find(line + "\r\n"), std::string::npos) << c.name << ": " << line;
        for (const std::string& word : c.absent) EXPECT_EQ(ev.find(word), std::string::npos) << c.name << ": " << word;
        EXPECT_NE(ev.find("LOCATION:教二-101\r\n"), std::string::npos);
    }
    EXPECT_NE(out.text.find("BEGIN:VTIMEZONE\r\nTZID:Asia/Shanghai\r\n"), std::string::npos);
    // With 0 passed as the fourth argument, DTSTAMP is the epoch.
    EXPECT_NE(out.text.find("DTSTAMP:19700101T000000Z"), std::string::npos);
}

TEST(Ics, UidsSurviveEditsButNotANewTerm) {
    std::vector<Entry> first = {entry("线性代数", 3, 3, L"1-8周"), entry("线性代数", 3, 3, L"9-16周")};
    std::vector<Entry> edited = first;
    edited[0].place = "教三-305";
    edited[0].week_bits = parse_weeks(L"1-10周");
    auto uids = [](const char* start, const std::vector<Entry>& entries) {
        IcsExport out;
        std::string err;
        EXPECT_TRUE(timetable_ics(term(start), entries, default_slots(), 1000, out, err));
        std::vector<std::string> list;
        // Collects every UID line in output order.
        for (size_t at = out.text.find("UID:"); at != std::string::npos; at = out.text.find("UID:", at + 1))
            list.push_back(uid_of(out.text.substr(at)));
        return list;
    };
    // The two 线性代数 entries share name, day and period, yet get different UIDs.
    std::vector<std::string> a = uids("2026-03-02", first);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NE(a[0], a[1]);
    // A new place and new weeks, with a start date in the same week, keep both UIDs. A start in
    // another week changes them.
    EXPECT_EQ(uids("2026-03-04", edited), a);  // same first Monday, edited class
    EXPECT_NE(uids("2026-09-07", first)[0], a[0]);
}

TEST(Ics, RefusesWhatCannotBeDated) {
    IcsExport out;
    std::string err;
    std::vector<Entry> one = {entry("线性代数", 3, 3, L"1-8周")};
    // An empty start date is refused with an error that names 开学日期.
    EXPECT_FALSE(timetable_ics(term(""), one, default_slots(), 0, out, err));
    EXPECT_NE(err.find("开学日期"), std::string::npos);
    err.clear();
    // If no entry can be placed, the export also fails, with an error and no text.
    EXPECT_FALSE(timetable_ics(term("2026-03-02"), {entry("无时段", 0, 0, L"")}, default_slots(), 0, out, err));
    EXPECT_FALSE(err.empty());
    EXPECT_TRUE(out.text.empty());
}
