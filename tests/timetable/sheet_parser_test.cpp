#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utf.h"
#include "timetable/sheet_parser.h"
#include "timetable/weeks.h"

using namespace tt;

namespace {

const std::vector<std::wstring> kHeader = {L"节次", L"星期一", L"星期二", L"星期三",
                                           L"星期四", L"星期五", L"星期六", L"星期日"};

// A sheet with one title row, the header and the given rows.
Grid sheet(std::vector<std::vector<std::wstring>> body) {
    Grid g = {{L"学年学期：2025-2026-1  班级：软件2301"}, kHeader};
    for (auto& row : body) g.push_back(row);
    return g;
}

ImportResult parse_ok(const Grid& g) {
    ImportResult r;
    std::wstring err;
    EXPECT_TRUE(parse_sheet(g, r, err)) << u8(err);
    return r;
}

void expect_entry(const Entry& e, int day, int slot, const char* name, const char* teacher,
                  const char* place, const char* weeks, uint32_t bits) {
    EXPECT_EQ(e.day, day) << name;
    EXPECT_EQ(e.slot, slot) << name;
    EXPECT_EQ(e.name, name);
    EXPECT_EQ(e.teacher, teacher) << name;
    EXPECT_EQ(e.place, place) << name;
    EXPECT_EQ(e.weeks, weeks) << name;
    EXPECT_EQ(e.week_bits, bits) << name;
}

std::wstring parse_fail(const Grid& g) {
    ImportResult r;
    std::wstring err;
    EXPECT_FALSE(parse_sheet(g, r, err));
    return err;
}

}  // namespace

TEST(SheetParser, ReadsTermPeriodsAndCells) {
    Grid g = sheet({
        {L"第一大节\n08:00-09:40", L"高等数学A\n张三\n1-16周\n教一-201", L"", L"大学英语\n李四\n1-8周,10-16周\n外语楼305"},
        {L"第 3 节", L"", L"线性代数\n王五\n2-16周(双)\n教二-101"},
    });
    ImportResult r = parse_ok(g);
    EXPECT_EQ(r.info.term, "2025-2026-1");
    EXPECT_EQ(r.info.class_name, "软件2301");
    EXPECT_EQ(r.info.weeks, 20);
    EXPECT_TRUE(r.warnings.empty());
    ASSERT_EQ(r.entries.size(), 3u);
    expect_entry(r.entries[0], 1, 1, "高等数学A", "张三", "教一-201", "1-16", 0xFFFF);
    expect_entry(r.entries[1], 3, 1, "大学英语", "李四", "外语楼305", "1-8,10-16", 0xFEFF);
    expect_entry(r.entries[2], 2, 3, "线性代数", "王五", "教二-101", "2,4,6,8,10,12,14,16", 0xAAAA);
}

TEST(SheetParser, Failures) {
    EXPECT_EQ(parse_fail({}), L"工作表为空");
    EXPECT_EQ(parse_fail({{L"学年学期：2025"}, {L"", L"周一", L"周二", L"周三", L"周四"},
                          {L"第一节", L"课\n1-2周"}}),
              L"没有找到「星期一…星期日」表头行，无法识别为课表");
    // A header below row 25 is not looked for.
    Grid low(25, std::vector<std::wstring>{L"x"});
    low.push_back(kHeader);
    low.push_back({L"第一节", L"高数\n1-16周"});
    EXPECT_EQ(parse_fail(low), L"没有找到「星期一…星期日」表头行，无法识别为课表");
    EXPECT_EQ(parse_fail(sheet({{L"第一大节", L"", L""}, {L"第二大节"}})),
              L"表头已识别，但没有解析到任何课程。可能不是标准的学生个人课表格式。");
}

TEST(SheetParser, HeaderForms) {
    int day = 0;
    EXPECT_TRUE(is_day_header(L"星期 一", day));
    EXPECT_EQ(day, 1);
    EXPECT_TRUE(is_day_header(L"*星期日\u3000", day));
    EXPECT_EQ(day, 7);
    EXPECT_TRUE(is_day_header(L"周六", day));
    EXPECT_EQ(day, 6);
    EXPECT_FALSE(is_day_header(L"星期一上午", day));

    // Monday to Friday as 周一 … 周五 in row 24 (the 25th) is enough.
    Grid g(24, std::vector<std::wstring>{L""});
    g.push_back({L"", L"周一", L"周二", L"周三", L"周四", L"周五"});
    g.push_back({L"第二节", L"", L"", L"", L"", L"体育\n1-16周"});
    ImportResult r = parse_ok(g);
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].day, 5);
    EXPECT_EQ(r.entries[0].slot, 2);
}

TEST(SheetParser, PeriodLabels) {
    struct Case {
        const wchar_t* label;
        int slot;  // 0: unrecognised
    };
    const Case cases[] = {{L"第一大节", 1}, {L"第 3 节", 3}, {L"第十一节", 11}, {L"5节", 5},
                          {L"上午第一节", 1}, {L"第1-2节", 0}, {L"第31节", 0},  {L"晚上", 0}};
    for (const Case& c : cases) {
        Grid g = sheet({{L"第一大节", L"占位\n1周"}, {c.label, L"课\n1-2周"}});
        ImportResult r = parse_ok(g);
        if (c.slot > 0) {
            ASSERT_EQ(r.entries.size(), 2u) << u8(c.label);
            EXPECT_EQ(r.entries[1].slot, c.slot) << u8(c.label);
            EXPECT_TRUE(r.warnings.empty());
        } else {
            EXPECT_EQ(r.entries.size(), 1u) << u8(c.label);
            ASSERT_EQ(r.warnings.size(), 1u) << u8(c.label);
            EXPECT_EQ(r.warnings[0].message, L"第 4 行无法识别节次，已跳过");
            EXPECT_EQ(r.warnings[0].row, 3);
            EXPECT_EQ(r.warnings[0].col, 0);
        }
    }
}

TEST(SheetParser, PeriodTimesInLabels) {
    struct Case {
        const wchar_t* label;
        const char* start;  // "" when no range is read
        const char* end;
        const wchar_t* rest;
    };
    const Case cases[] = {
        {L"第三大节\n14:00-15:40", "14:00", "15:40", L"第三大节"},
        {L"第三大节 14:00—15:40", "14:00", "15:40", L"第三大节"},
        {L"第三大节 14：00-15：40", "14:00", "15:40", L"第三大节"},
        {L"第三大节（8:00 ~ 9:40）", "08:00", "09:40", L"第三大节"},
        {L"14:00–15:40\n第三大节", "14:00", "15:40", L"第三大节"},
        {L"第1节 08:00--08:45", "08:00", "08:45", L"第1节"},
        // Not a range: one time, a reversed or impossible one, a date.
        {L"第三大节 14:00", "", "", L""},
        {L"第三大节 15:40-14:00", "", "", L""},
        {L"第三大节 24:00-25:00", "", "", L""},
        {L"第三大节 114:00-15:40", "", "", L""},
        {L"2025-09-01", "", "", L""},
    };
    for (const Case& c : cases) {
        TimeSlot slot;
        std::wstring rest;
        const bool found = period_times(c.label, slot, rest);
        EXPECT_EQ(found, *c.start != 0) << u8(c.label);
        if (!found) continue;
        EXPECT_EQ(slot.start, c.start) << u8(c.label);
        EXPECT_EQ(slot.end, c.end) << u8(c.label);
        EXPECT_EQ(rest, c.rest) << u8(c.label);
    }
    // The sheet's periods in order, named without their times; the period
    // number is read from the name, not from the digits of the times.
    Grid g = sheet({{L"第一节\n08:00-08:45", L"课\n1周"}, {L"14:00-14:45 第2节", L"课\n1周"}, {L"第三节", L""}});
    ImportResult r = parse_ok(g);
    ASSERT_EQ(r.slots.size(), 3u);
    EXPECT_EQ(r.slots[0].slot, 1);
    EXPECT_EQ(r.slots[0].name, "第一节");
    EXPECT_EQ(r.slots[1].slot, 2);
    EXPECT_EQ(r.slots[1].start, "14:00");
    EXPECT_EQ(r.slots[2].start, "");
}

TEST(SheetParser, CellGroups) {
    std::vector<CellBlock> blocks;
    std::wstring warn;
    parse_cell(L"高等数学A\n张三\n1-16周\n教一-201\n大学物理\n李四\n1-8,10-12周", blocks, warn);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].name, L"大学物理");
    EXPECT_EQ(blocks[1].teacher, L"李四");
    EXPECT_EQ(blocks[1].place, L"教一-201");
    EXPECT_EQ(blocks[1].weeks, L"1-8,10-12");
    EXPECT_TRUE(warn.empty());

    // Only the first of three groups names a place; all three take it. CR LF
    // line ends read like LF.
    blocks.clear();
    parse_cell(L"A\r\nt1\r\n1-4周\r\n楼1\r\nB\r\n5-8周\r\n\r\nC\r\nt3\r\n9周", blocks, warn);
    ASSERT_EQ(blocks.size(), 3u);
    for (const CellBlock& b : blocks) EXPECT_EQ(b.place, L"楼1");
    EXPECT_EQ(blocks[2].weeks, L"9");

    // A group, a blank line, then a group without weeks.
    blocks.clear();
    parse_cell(L"\n物理\n赵六\n1-16周\n\n化学实验\n备注\n钱七\n实验楼", blocks, warn);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].name, L"物理");
    EXPECT_EQ(blocks[1].name, L"化学实验");
    EXPECT_EQ(blocks[1].teacher, L"钱七");
    EXPECT_EQ(blocks[1].place, L"实验楼");
    EXPECT_EQ(blocks[1].note, L"备注");
    EXPECT_EQ(blocks[1].weeks, L"");
    EXPECT_EQ(warn, L"「化学实验」缺少周次信息，已按整学期处理；");

    // A name with two middle lines keeps them as the note; weeks that do not
    // parse stay as written.
    blocks.clear();
    warn.clear();
    parse_cell(L"网络\n(实验)\n2班\n孙八\n-5", blocks, warn);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].note, L"(实验) 2班");
    EXPECT_EQ(blocks[0].teacher, L"孙八");
    EXPECT_EQ(blocks[0].weeks, L"-5");
}

TEST(SheetParser, CellWithNameOnly) {
    ImportResult r = parse_ok(sheet({{L"第二大节", L"", L"", L"", L"", L"形势与政策"}}));
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].name, "形势与政策");
    EXPECT_EQ(r.entries[0].weeks, "");
    EXPECT_EQ(r.entries[0].week_bits, 0u);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].message, L"「形势与政策」缺少周次信息，已按整学期处理；");
    EXPECT_EQ(r.warnings[0].row, 2);
    EXPECT_EQ(r.warnings[0].col, 5);
}

TEST(SheetParser, MendedWeekLinesAreNotNames) {
    // Read as the Part's grammar did, these week lines would join the name
    // lines and the courses would lose their weeks.
    ImportResult r = parse_ok(sheet({{L"第一大节", L"数据结构\n周老师\n1-8周,10-16周\n教三-301",
                                      L"体育\n吴九\n1-16单周\n操场"}}));
    ASSERT_EQ(r.entries.size(), 2u);
    expect_entry(r.entries[0], 1, 1, "数据结构", "周老师", "教三-301", "1-8,10-16", 0xFEFF);
    expect_entry(r.entries[1], 2, 1, "体育", "吴九", "操场", "1,3,5,7,9,11,13,15", 0x5555);
    EXPECT_TRUE(r.warnings.empty());
}

TEST(SheetParser, CoursesWithoutFixedTime) {
    ImportResult r = parse_ok(
        sheet({{L"第一大节", L"高数\n1-16周"},
               {L"其他课程：军事理论 王五 1-4周 操场；形势与政策 线上"},
               {L"", L"备注: 创新实践 8周;"},
               {L"", L"无分号的说明"}}));
    ASSERT_EQ(r.entries.size(), 4u);
    expect_entry(r.entries[1], 0, 0, "军事理论", "王五", "操场", "1-4", 0xF);
    expect_entry(r.entries[2], 0, 0, "形势与政策", "线上", "", "", 0);
    EXPECT_EQ(r.entries[1].note, "无固定时段");
    EXPECT_EQ(r.entries[2].note, "无固定时段");
    // A row with an empty label is read from its first cell; without a
    // semicolon it is skipped silently.
    EXPECT_EQ(r.entries[3].name, "创新实践");
    EXPECT_EQ(r.entries[3].weeks, "8");
    EXPECT_TRUE(r.warnings.empty());
}

TEST(SheetParser, TitleFacts) {
    Grid g = {{L"", L"院系：计算机学院 专业：软件工程"},
              {L"开学日期：2025-09-01", L"班级：软A", L"班级：软B"},
              kHeader,
              {L"第一节", L"课\n1周"}};
    ImportResult r = parse_ok(g);
    EXPECT_EQ(r.info.college, "计算机学院");
    EXPECT_EQ(r.info.major, "软件工程");
    EXPECT_EQ(r.info.start, "2025-09-01");
    EXPECT_EQ(r.info.class_name, "软A");
    EXPECT_EQ(r.info.term, "");
}

TEST(SheetParser, RaggedAndLongSheets) {
    // Rows of different lengths, days in other columns, and period rows far
    // below the header (no limit of 25 there).
    Grid g = {{L"x"}, {L"", L"", L"星期一", L"星期二", L"星期三", L"星期四", L"星期五"}};
    for (int i = 0; i < 40; i++) g.push_back({});
    g.push_back({L"", L"第二节", L"", L"", L"", L"", L"课\n3周"});
    ImportResult r = parse_ok(g);
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].day, 5);
    EXPECT_EQ(r.entries[0].slot, 2);
    EXPECT_EQ(r.entries[0].week_bits, 4u);
}
