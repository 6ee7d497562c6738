/*
 * Tests the pure timetable helpers. Week expressions parse to a 32-bit mask where bit w-1 stands
 * for week w, and only weeks 1-30 count. The other helpers cover masks back to text, week-line
 * detection, Chinese numerals and labelled title fields. Date helpers cover clock times, calendar
 * dates, weekdays, term week numbers and which entries meet in a week.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utf.h"
#include "timetable/dates.h"
#include "timetable/weeks.h"

using namespace tt;

namespace {

// Builds a mask from listed weeks. For example, {2,4} sets bits 1 and 3, giving 0b1010 = 10.
uint32_t weeks(std::initializer_list<int> list) {
    uint32_t m = 0;
    for (int w : list) m |= 1u << (w - 1);
    return m;
}

// Sets every step-th week from lo to hi inclusive. For example, range(1,15,2) gives the odd weeks
// 1 to 15.
uint32_t range(int lo, int hi, int step = 1) {
    uint32_t m = 0;
    for (int w = lo; w <= hi; w += step) m |= 1u << (w - 1);
    return m;
}

}  // namespace

TEST(Weeks, ParseExpressions) {
    struct Case {
        const wchar_t* text;
        uint32_t mask;
    };
    // A reversed range reads like its ascending form, and 0-40 is clipped to weeks 1-30. A lone 31
    // gives 0. Full-width digits, a "第" prefix, an unclosed or unknown marker, or an odd marker on
    // the even week 2 each yield 0 for the whole text.
    const Case cases[] = {
        {L"", 0},
        {L"周", 0},
        {L"  \u3000", 0},
        {L"5", weeks({5})},
        {L"1-16周", range(1, 16)},
        {L"1-16 周", range(1, 16)},
        {L"1-8，10-16", range(1, 8) | range(10, 16)},
        {L"2,4,6,8", weeks({2, 4, 6, 8})},
        {L"1~3；5—6、9", range(1, 3) | range(5, 6) | weeks({9})},
        {L"16-1", range(1, 16)},
        {L"3-", weeks({3})},
        {L"0-40", range(1, 30)},
        {L"31", 0},
        {L"-5", 0},
        {L"第3周", 0},
        {L"１-３", 0},
        {L"1-16(单", 0},
        {L"1-16(上)", 0},
        // "周" may close every term, not only the last.
        {L"1-8周,10-16周", range(1, 8) | range(10, 16)},
        {L"1-16周,18周", range(1, 16) | weeks({18})},
        // An odd or even marker restricts its own term.
        {L"1-16周(单)", range(1, 15, 2)},
        {L"2-16周(双)", range(2, 16, 2)},
        {L"1-16单周", range(1, 15, 2)},
        {L"1-16(双周)", range(2, 16, 2)},
        {L"1-16周（单）", range(1, 15, 2)},
        {L"1-7周(单),10-16周", weeks({1, 3, 5, 7}) | range(10, 16)},
        {L"2(单)", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_weeks(c.text), c.mask) << u8(c.text);
}

TEST(Weeks, MaskToText) {
    EXPECT_EQ(weeks_to_text(0), L"");
    EXPECT_EQ(weeks_to_text(range(1, 30)), L"1-30");
    // Bit 31 (week 32) lies outside weeks 1-30, so it is dropped from the text.
    EXPECT_EQ(weeks_to_text(1u << 31), L"");
    EXPECT_EQ(weeks_to_text(weeks({1, 3, 5})), L"1,3,5");
    EXPECT_EQ(weeks_to_text(range(1, 8) | range(10, 16)), L"1-8,10-16");
    EXPECT_EQ(weeks_to_text(weeks({30})), L"30");
    // Weeks 0 and 31 are never in a mask, even when all 32 bits are set.
    for (uint32_t m : {0u, 0xFFFFFFFFu, range(1, 30)}) {
        EXPECT_FALSE(week_in_bits(m, 0));
        EXPECT_FALSE(week_in_bits(m, 31));
    }
    EXPECT_TRUE(week_in_bits(weeks({30}), 30));
}

TEST(Weeks, WeekLine) {
    // Accepted lines hold only week terms, with optional 周 and odd or even markers. Separators may
    // be commas, 、 or spaces.
    for (const wchar_t* yes : {L"1-16周", L"1-8,10-12周", L"2、4 6", L"5", L"1-8周,10-16周",
                               L"1-16周(单)", L"2-16周（双）", L"1-16单周", L"1-16(双周)"})
        EXPECT_TRUE(is_week_line(yes)) << u8(std::wstring(yes));
    // Rejected lines include names, places, labels such as 第3周 or 周一, a lone marker, and weeks
    // with a name in front.
    for (const wchar_t* no : {L"", L"周", L"高等数学", L"教一-201", L"1-16;18", L"第3周", L"周一",
                              L"(单)", L"1-16(上)", L"张三 1-16"})
        EXPECT_FALSE(is_week_line(no)) << u8(std::wstring(no));
}

TEST(Weeks, Numerals) {
    struct Case {
        const wchar_t* text;
        int value;
    };
    // Arabic digits, or Chinese tens forms up to 二十三, are read. 两, 零 and digit runs such as 一二
    // give 0, as does a range.
    const Case cases[] = {{L"", 0},     {L"7", 7},      {L"12", 12},   {L"十", 10},
                          {L"十二", 12}, {L"二十", 20},  {L"二十三", 23}, {L"七", 7},
                          {L"两", 0},    {L"一二", 0},   {L"1-2", 0},   {L"零", 0}};
    for (const Case& c : cases) EXPECT_EQ(cn_number(c.text), c.value) << u8(c.text);
    // Too many digits saturate at INT_MAX rather than wrapping.
    EXPECT_EQ(cn_number(L"99999999999"), 2147483647);
}

TEST(Weeks, LabelledFields) {
    // The value runs from after the label's colon up to the next whitespace, so 学年学期 yields only
    // "2025-2026-1".
    std::wstring title = L"学年学期：2025-2026-1  班级：软件2301";
    std::wstring out = L"keep";
    EXPECT_TRUE(grab_field(title, L"班级", out));
    EXPECT_EQ(out, L"软件2301");
    EXPECT_TRUE(grab_field(title, L"学年学期", out));
    EXPECT_EQ(out, L"2025-2026-1");
    out = L"keep";
    // An empty value or a missing label returns false and leaves out unchanged. A leading
    // ideographic space before the value is skipped.
    EXPECT_FALSE(grab_field(L"院系: ", L"院系", out));
    EXPECT_FALSE(grab_field(L"专业：软件工程", L"院系", out));
    EXPECT_EQ(out, L"keep");
    EXPECT_TRUE(grab_field(L"院系：\u3000计算机学院", L"院系", out));
    EXPECT_EQ(out, L"计算机学院");
}

TEST(Dates, TimesOfDay) {
    // 8:00 is 8*60 = 480 minutes. A dot may separate the parts, 24:00 is allowed as 1440, and
    // 12:60 or 48:00 is refused.
    EXPECT_EQ(hm_to_minutes(L"8:00"), 480);
    EXPECT_EQ(hm_to_minutes(L"08.30"), 510);
    EXPECT_EQ(hm_to_minutes(L"24:00"), 1440);
    EXPECT_EQ(hm_to_minutes(L" 9: 05"), 545);
    for (const wchar_t* bad : {L"48:00", L"12:60", L"abc", L"", L"12", L"-1:00", L"99999999999:00"})
        EXPECT_EQ(hm_to_minutes(bad), -1) << u8(bad);
    // 1440 and negative minutes both print as 00:00.
    EXPECT_EQ(minutes_to_hm(1440), L"00:00");
    EXPECT_EQ(minutes_to_hm(-5), L"00:00");
    EXPECT_EQ(minutes_to_hm(545), L"09:05");
}

TEST(Dates, Validity) {
    // Years must be after 1900. Any day 1-31 is accepted for any month, so 2025-02-30 is a date
    // and normalizes forward: February 2025 has 28 days, giving 03-02.
    EXPECT_FALSE(is_date(L"1900-01-01"));
    EXPECT_TRUE(is_date(L"1901-01-01"));
    EXPECT_TRUE(is_date(L"2025-02-30"));
    EXPECT_TRUE(is_date(L"2025-9-1"));
    for (const wchar_t* bad : {L"", L"2025-13-01", L"2025-00-10", L"2025-01-32", L"2025/01/01",
                               L"2025-01", L"abc"})
        EXPECT_FALSE(is_date(bad)) << u8(bad);
    EXPECT_EQ(date_plus_days(L"2025-02-30", 0), L"2025-03-02");
    EXPECT_EQ(date_plus_days(L"2024-12-31", 1), L"2025-01-01");
    EXPECT_EQ(date_plus_days(L"2024-03-01", -1), L"2024-02-29");
    // Input that is not a date comes back unchanged.
    EXPECT_EQ(date_plus_days(L"bad", 5), L"bad");
}

TEST(Dates, WeekdaysAndWeeks) {
    // Monday is 1 and Sunday is 7. Unreadable text gives 1.
    EXPECT_EQ(weekday_of(L"2025-09-01"), 1);
    EXPECT_EQ(weekday_of(L"2025-09-07"), 7);
    EXPECT_EQ(weekday_of(L"1970-01-01"), 4);
    EXPECT_EQ(weekday_of(L"nonsense"), 1);
    EXPECT_EQ(monday_of(L"2025-09-07"), L"2025-09-01");
    EXPECT_EQ(monday_of(L"2025-9-1"), L"2025-09-01");
    EXPECT_EQ(monday_of(L"x-y"), L"x-y");
    EXPECT_EQ(first_week_range(L"2025-02-26"), L"2025-02-24 ~ 2025-03-02");
    EXPECT_EQ(first_week_range(L"bad"), L"bad ~ bad");

    const wchar_t* start = L"2025-09-01";
    EXPECT_EQ(week_number_of(start, L"2025-09-01", 20), 1);
    EXPECT_EQ(week_number_of(start, L"2025-09-07", 20), 1);
    EXPECT_EQ(week_number_of(start, L"2025-09-08", 20), 2);
    EXPECT_EQ(week_number_of(start, L"2025-08-31", 20), 0);
    // 2026-01-19 is 140 days after Monday 2025-09-01, so 140/7+1 = 21. That exceeds 20 weeks and
    // gives 0, while a limit of 0 lets 21 through.
    EXPECT_EQ(week_number_of(start, L"2026-01-19", 20), 0);
    EXPECT_EQ(week_number_of(start, L"2026-01-19", 0), 21);
    EXPECT_EQ(week_number_of(L"bad", L"2025-09-08", 20), 0);
}

TEST(Dates, CivilRoundTrip) {
    for (int64_t d : {int64_t(-800000), int64_t(-1), int64_t(0), int64_t(11016), int64_t(20000),
                      int64_t(2932896)}) {
        int64_t y;
        unsigned m, day;
        civil_from_days(d, y, m, day);
        EXPECT_EQ(days_from_civil(y, m, day), d);
    }
    // Day 0 is 1970-01-01, so 2000-03-01 is day 11017.
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
}

TEST(Dates, EntriesAt) {
    std::vector<Entry> list(4);
    list[0].day = 1, list[0].slot = 2, list[0].name = "a";
    list[1].day = 1, list[1].slot = 3;
    list[2].day = 1, list[2].slot = 2, list[2].name = "b";
    list[3].day = 2, list[3].slot = 2;
    auto at = entries_at(list, 1, 2);
    ASSERT_EQ(at.size(), 2u);
    // The returned pointers point into the given list, in its order.
    EXPECT_EQ(at[0], &list[0]);
    EXPECT_EQ(at[1], &list[2]);
    EXPECT_TRUE(entries_at(list, 7, 1).empty());
}

TEST(Weeks, DefaultSlots) {
    std::vector<TimeSlot> slots = default_slots();
    ASSERT_EQ(slots.size(), 6u);
    EXPECT_EQ(slots[0].name, "第一大节");
    EXPECT_EQ(slots[5].start, "19:50");
    EXPECT_EQ(slots[5].end, "21:30");
}

TEST(Dates, TermWeekAndMeetings) {
    tt::TermInfo term;
    EXPECT_EQ(tt::term_week_of(term, L"2025-10-01"), 1);  // no start date
    term.start = "2025-09-03";                             // a Wednesday: week 1 starts Monday 09-01
    term.weeks = 0;                                        // unset counts as 20
    EXPECT_EQ(tt::term_week_of(term, L"2025-09-01"), 1);
    EXPECT_EQ(tt::term_week_of(term, L"2025-09-08"), 2);
    EXPECT_EQ(tt::term_week_of(term, L"2025-08-31"), 0);   // before the term
    EXPECT_EQ(tt::term_week_of(term, L"2026-01-18"), 20);  // the last Sunday of week 20
    EXPECT_EQ(tt::term_week_of(term, L"2026-01-19"), 0);   // after week 20
    term.weeks = 30;
    EXPECT_EQ(tt::term_week_of(term, L"2026-01-19"), 21);

    tt::Entry e;
    // A mask of 0 means every week, but only weeks the term has, so week 0 is excluded.
    EXPECT_TRUE(tt::meets_in_week(e, 7));   // no weeks set: every week of the term
    EXPECT_FALSE(tt::meets_in_week(e, 0));  // but not outside it
    e.week_bits = tt::parse_weeks(L"1-8周");
    EXPECT_TRUE(tt::meets_in_week(e, 8));
    EXPECT_FALSE(tt::meets_in_week(e, 9));
}
