/*
 * Checks the timetable's form and text helpers. settings_form and settings_from_form turn a
 * TermInfo and a period list into labelled FormText fields and back. edit_form and entry_from_form
 * do the same for one Entry. Form values come back as a plain list of strings in field order, so a
 * shorter list keeps the shown or default values for the fields it leaves out. put_entry,
 * drop_entry, find_entry and entry_at change a stored list or look in it by id or by day, period
 * and week. The remaining tests check status text built from a date, a typed week number or a
 * MeetingCount.
 */
#include <gtest/gtest.h>

#include "core/utf.h"
#include "timetable/edit.h"
#include "timetable/weeks.h"

using namespace tt;

namespace {

// The periods are numbered 1, 2 and 5, and one has an empty name, so the tests can tell a list
// index from a period number and a stored label from a generated one.
std::vector<TimeSlot> slots() {
    return {{1, "第一大节", "08:00", "09:40"}, {2, "", "10:00", "11:40"}, {5, "晚上", "18:00", "19:40"}};
}

}  // namespace

TEST(TtSettings, FormShowsStoredValuesOrDefaults) {
    TermInfo term;
    term.weeks = 0;
    // With weeks 0 the form shows 20. With no stored start, the date field is filled from the
    // given date: 2025-09-04 gives 2025-09-01.
    FormText form = settings_form(term, slots(), L"2025-09-04");
    EXPECT_EQ(form.width, 520);
    // The format hints are a read-only line inside the form, not the title.
    EXPECT_EQ(form.title, L"课表设置");
    // There are seven fields: start date, week count, one per period (three here), then two
    // read-only lines, the format hint and a sample range copied from the first period.
    ASSERT_EQ(form.fields.size(), 7u);
    EXPECT_TRUE(form.fields[5].read_only && form.fields[6].read_only);
    EXPECT_NE(form.fields[5].value.find(L"YYYY-MM-DD"), std::wstring::npos);
    EXPECT_EQ(form.fields[6].value, L"08:00-09:40");
    for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(form.fields[i].read_only) << i;
    EXPECT_EQ(form.fields[0].label, L"开学日期：");
    EXPECT_EQ(form.fields[0].value, L"2025-09-01");
    EXPECT_EQ(form.fields[1].value, L"20");
    // A named period uses its name as the label; the unnamed period 2 gets a numbered one.
    EXPECT_EQ(form.fields[2].label, L"第一大节 起止：");
    EXPECT_EQ(form.fields[3].label, L"第2大节 起止：");
    EXPECT_EQ(form.fields[3].value, L"10:00-11:40");
    // A stored start is shown as it was typed, without padding month or day to two digits.
    term.start = "2026-9-1";
    EXPECT_EQ(settings_form(term, slots(), L"2025-09-04").fields[0].value, L"2026-9-1");
}

TEST(TtSettings, ReadsTheForm) {
    TermInfo stored{"2025-2026-1", "2025-09-01", 18, "软件2301", "", ""};
    std::vector<TimeSlot> shown = slots();
    TermInfo term;
    std::vector<TimeSlot> out;
    std::wstring msg;
    // Values are trimmed, and an em dash separates start and end like a hyphen. In "8:10-25:99"
    // the start is kept, but the end is not a valid time, so the shown 11:40 stays. "下午" has no
    // range, so period 5 keeps 18:00-19:40. Term and class name are not on the form and come from
    // stored.
    ASSERT_TRUE(settings_from_form(stored, shown,
                                   {L" 2026-9-1 ", L"40", L"08:10—09:50", L"8:10-25:99", L"下午"},
                                   term, out, msg));
    EXPECT_EQ(term.start, "2026-9-1");
    EXPECT_EQ(term.weeks, 40);
    EXPECT_EQ(term.term, "2025-2026-1");
    EXPECT_EQ(term.class_name, "软件2301");
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].start, "08:10");
    EXPECT_EQ(out[0].end, "09:50");
    EXPECT_EQ(out[1].start, "8:10");
    EXPECT_EQ(out[1].end, "11:40");
    EXPECT_EQ(out[2].start, "18:00");
    EXPECT_EQ(out[2].end, "19:40");
    EXPECT_EQ(out[2].slot, 5);
    EXPECT_EQ(out[2].name, "晚上");

    // 0, 41, a Chinese numeral and an empty field all fall back to 20, not the stored 18, while 40
    // above was accepted. The missing period fields keep the shown times.
    for (const wchar_t* weeks : {L"0", L"41", L"十八", L""}) {
        ASSERT_TRUE(settings_from_form(stored, shown, {L"2026-09-01", weeks}, term, out, msg));
        EXPECT_EQ(term.weeks, 20) << u8(weeks);
        EXPECT_EQ(out[0].start, "08:00");
    }

    // An unreadable date makes the call return false with a message quoting the text, and term is
    // left as it was.
    term = TermInfo{};
    EXPECT_FALSE(settings_from_form(stored, shown, {L"9月1日", L"18"}, term, out, msg));
    EXPECT_EQ(msg, L"开学日期看不懂：「9月1日」\n请填 YYYY-MM-DD，例如 2026-09-30（可以是星期几都行）。\n"
                   L"这次没有保存，原来的设置保持不变。");
    EXPECT_EQ(term.start, "");
}

TEST(TtSettings, SummaryAndSavedText) {
    std::wstring summary = settings_summary(L"2026-9-1");
    // Week 1 is the Monday-to-Sunday week that holds the start date: Tuesday 2026-09-01 gives
    // 2026-08-31 to 2026-09-06.
    EXPECT_EQ(summary, L"开学日期 2026-9-1（星期二）→ 第 1 周 = 2026-08-31 ~ 2026-09-06");
    EXPECT_EQ(settings_log(summary, 18), "课表设置已更新：" + u8(summary) + "，共 18 周");

    TermInfo term;
    term.start = "2026-9-1";
    term.weeks = 20;
    std::wstring head = L"课表设置已保存，课程表可以切到「常用工具 → 课程表」查看。\n\n" + summary;
    // 2026-09-14 is 14 days after Monday 2026-08-31, so it falls in week 3. A date before week 1
    // leaves the view on week 1.
    EXPECT_EQ(settings_saved_text(summary, L"2026-09-14", term),
              head + L"\n今天 2026-09-14（星期一）属于第 3 周，课表已跳到这一周。");
    EXPECT_EQ(settings_saved_text(summary, L"2026-08-30", term),
              head + L"\n今天 2026-08-30（星期日）不在学期范围内（还没开学或已结课），课表停在第 1 周。");
    // Without a start date no date can be placed, so it is reported as outside the term.
    term.start.clear();
    EXPECT_NE(settings_saved_text(summary, L"2026-09-14", term).find(L"不在学期范围内"),
              std::wstring::npos);
}

TEST(TtEdit, FormOfAnEntryAndOfANewOne) {
    Entry e;
    e.id = 7;
    e.day = 3;
    e.slot = 2;
    e.name = "线性代数";
    e.weeks = "1-8";
    FormText form = edit_form(e, slots());
    EXPECT_EQ(form.title, L"编辑课程");
    EXPECT_EQ(form.width, 560);
    ASSERT_EQ(form.fields.size(), 7u);
    // Day 3 shows as 周三. The day list has eight options: the seven weekdays and the 无固定时段 option
    // that day 0 shows.
    EXPECT_EQ(form.fields[3].value, L"周三");
    EXPECT_EQ(form.fields[3].options.size(), 8u);
    // Each of the three period options pairs the label with its times.
    EXPECT_EQ(form.fields[4].value, L"第2大节（10:00-11:40）");
    EXPECT_EQ(form.fields[4].options.size(), 3u);
    EXPECT_EQ(form.fields[5].value, L"1-8");

    // A default Entry gets the 新增 title. Day 0 shows 无固定时段, a period number missing from the list
    // (9) shows the first period, and empty weeks show as 1-20.
    Entry fresh;
    fresh.day = 0;
    fresh.slot = 9;
    form = edit_form(fresh, slots());
    EXPECT_EQ(form.title, L"新增课程");
    EXPECT_EQ(form.fields[3].value, L"无固定时段");
    EXPECT_EQ(form.fields[4].value, L"第一大节（08:00-09:40）");
    EXPECT_EQ(form.fields[5].value, L"1-20");
}

TEST(TtEdit, ReadsTheForm) {
    Entry original;
    original.slot = 3;
    Entry out;
    std::wstring msg;
    // Name and note are trimmed, 周五 gives day 5, and the period option text selects period 5. The
    // weeks text is kept as typed, while week_bits is parsed from it. 0x5555 sets bits 0, 2, … 14,
    // eight bits for the odd weeks 1 to 15.
    ASSERT_TRUE(entry_from_form(original, slots(),
                                {L" 高等数学 ", L"张三", L"教一", L"周五", L"晚上（18:00-19:40）",
                                 L"1-16周(单)", L" 备注 "},
                                out, msg));
    EXPECT_EQ(out.name, "高等数学");
    EXPECT_EQ(out.day, 5);
    EXPECT_EQ(out.slot, 5);
    EXPECT_EQ(out.weeks, "1-16周(单)");
    EXPECT_EQ(out.week_bits, 0x5555u);
    EXPECT_EQ(out.note, "备注");

    // "无固定时段", an unknown period option (the one shown first, for period
    // 3 the third, is used) and an empty weeks field (weeks 1-20, the text
    // kept empty).
    ASSERT_TRUE(entry_from_form(original, slots(), {L"课", L"", L"", L"无固定时段", L"?", L"", L""},
                                out, msg));
    EXPECT_EQ(out.day, 0);
    EXPECT_EQ(out.slot, 5);
    EXPECT_EQ(out.weeks, "");
    EXPECT_EQ(out.week_bits, parse_weeks(L"1-20"));
    // For original period 2, the second shown period is used, which is also numbered 2. With no
    // periods at all, the entry falls back to period 1.
    original.slot = 2;
    ASSERT_TRUE(entry_from_form(original, slots(), {L"课", L"", L"", L"", L"?"}, out, msg));
    EXPECT_EQ(out.slot, 2);
    ASSERT_TRUE(entry_from_form(original, {}, {L"课"}, out, msg));
    EXPECT_EQ(out.slot, 1);

    // A name that trims to nothing is refused with a message.
    EXPECT_FALSE(entry_from_form(original, slots(), {L"  ", L"张三"}, out, msg));
    EXPECT_EQ(msg, L"课程名称不能为空。");
}

TEST(TtEdit, EditAppendAndDelete) {
    std::vector<Entry> stored(2);
    stored[0].id = 4, stored[0].name = "a";
    stored[1].id = 5, stored[1].name = "b";
    Entry values;
    values.name = "b2";
    values.day = 2;
    // An id that is found updates that entry in place, and the list keeps its size.
    put_entry(stored, 5, values);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].name, "b2");
    EXPECT_EQ(stored[1].day, 2);
    // An id that is no longer stored adds the entry again.
    put_entry(stored, 99, values);
    put_entry(stored, 0, values);
    ASSERT_EQ(stored.size(), 4u);
    // The entry appended for id 99 carries id 0, not 99.
    EXPECT_EQ(stored[2].id, 0);

    // drop_entry reports whether an entry with that id was removed, so dropping the same id twice
    // gives false the second time.
    EXPECT_TRUE(drop_entry(stored, 4));
    EXPECT_FALSE(drop_entry(stored, 4));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].name, "b2");
    EXPECT_EQ(find_entry(stored, 5), &stored[0]);
    EXPECT_EQ(find_entry(stored, 4), nullptr);
    // entry_at searches by day, period and week. b2 has day 2 and period 0 from values, has no
    // week_bits, and is found in week 1.
    EXPECT_EQ(entry_at(stored, 2, 0, 1), &stored[0]);
    EXPECT_EQ(entry_at(stored, 3, 0, 1), nullptr);
}

// Two classes share a cell in different halves of the term: a cell acts on
// the one it shows that week, and looks empty in a week when neither meets.
TEST(TtEdit, CellEntryIsTheOneMeetingThatWeek) {
    std::vector<Entry> stored(2);
    // Both entries sit on Wednesday (day 3), period 2, and split the term at week 8/9.
    stored[0] = {1, 3, 2, "线性代数", "", "", "1-8", parse_weeks(L"1-8"), ""};
    stored[1] = {2, 3, 2, "概率论", "", "", "9-16", parse_weeks(L"9-16"), ""};
    struct Case {
        int week;
        const char* name;
    };
    for (const Case& c : {Case{1, "线性代数"}, Case{8, "线性代数"}, Case{9, "概率论"}, Case{10, "概率论"},
                          Case{17, ""}, Case{0, ""}}) {
        // Week 17 lies in neither range and week 0 in none, so nullptr comes back and the cell
        // reads as empty.
        const Entry* e = entry_at(stored, 3, 2, c.week);
        EXPECT_EQ(e ? e->name : "", c.name) << c.week;
    }
}

TEST(TtEdit, DayHeaderSaysWhereTheDateLies) {
    TermInfo term;
    term.start = "2025-09-01";
    term.weeks = 18;
    TermInfo no_start;
    struct Case {
        const TermInfo* term;
        bool has_timetable;
        const wchar_t* date;
        const wchar_t* text;
    };
    // 2025-09-01 is a Monday, so week 18 ends on Sunday 2026-01-04 and the next day is holiday.
    // With no start date the header still names week 1. Without a timetable it asks for an import
    // instead of naming a week.
    const Case cases[] = {
        {&term, true, L"2025-09-03", L"第 1 周 · 星期三"},
        {&term, true, L"2026-01-04", L"第 18 周 · 星期日"},
        {&term, true, L"2025-08-31", L"假期 · 星期日"},   // the day before the first Monday
        {&term, true, L"2026-01-05", L"假期 · 星期一"},   // after the last teaching week
        {&no_start, true, L"2025-08-31", L"第 1 周 · 星期日"},
        {&no_start, false, L"2025-08-31", L"先导入课表 · 星期日"},
        {&term, false, L"2025-09-03", L"先导入课表 · 星期三"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(day_header_text(*c.term, c.has_timetable, c.date), c.text) << u8(c.date);
}

TEST(TtEdit, JumpAndCourseView) {
    EXPECT_EQ(jump_form(7).fields[0].value, L"7");
    std::wstring reason;
    // The text is trimmed and must lie between 1 and the given count. Every bad case below returns
    // 0 and sets a reason that names the count.
    EXPECT_EQ(jump_week_from_form(L" 20 ", 20, reason), 20);
    EXPECT_EQ(jump_week_from_form(L"1", 20, reason), 1);
    EXPECT_TRUE(reason.empty());
    for (const wchar_t* bad : {L"30", L"21", L"0", L"-3", L"abc", L"", L"99999"}) {
        reason.clear();
        EXPECT_EQ(jump_week_from_form(bad, 20, reason), 0) << u8(bad);
        EXPECT_NE(reason.find(L"本学期共 20 周"), std::wstring::npos) << u8(bad);
    }
    // jump_log formats any number and does not check it against a term length.
    EXPECT_EQ(jump_log(99), "已切换到第 99 周");

    // When the course has no meeting this week, the text points to the previous and next week
    // buttons instead of giving a count for the week.
    EXPECT_EQ(view_course_status(L"高数", MeetingCount{3, 2}),
              L"已到课表页，「高数」的课已用深色框标出（本周 2 节 / 共 3 节）");
    EXPECT_EQ(view_course_status(L"高数", MeetingCount{3, 0}),
              L"已到课表页，「高数」的课已用深色框标出（本周没课，共 3 节，在别的周 —— 用「上一周 / 下一周」翻着看）");
    EXPECT_EQ(view_course_missing_status(L"高数"), L"课表中没有「高数」");
}
