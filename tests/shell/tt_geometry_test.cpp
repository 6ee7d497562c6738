// Geometry of the timetable view and the home page, and the agenda cards.
#include <gtest/gtest.h>

#include "shell/tt_geometry.h"
#include "timetable/weeks.h"

namespace {

tt::Entry entry(int day, int slot, const char* name, const wchar_t* weeks = L"") {
    tt::Entry e;
    e.day = day;
    e.slot = slot;
    e.name = name;
    e.week_bits = tt::parse_weeks(weeks);
    return e;
}

TEST(TtGrid, SmallClientAreaCapsTheTimeColumnAndHeader) {
    TtGrid g = tt_grid(700, 280, 6, 96, false);
    EXPECT_EQ(g.hh, 28);
    EXPECT_EQ(g.lw, 96);
    EXPECT_EQ(g.strip, 0);
    EXPECT_EQ(g.cw, (700 - 96) / 7);
    TtGrid d = tt_grid(700, 280, 6, 96, true);
    EXPECT_EQ(d.strip, 22);
    EXPECT_EQ(d.top, 50);
    // Rows tile the area below the header without gaps.
    EXPECT_EQ(tt_row_top(g, 1), 28);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(tt_row_bottom(g, i), tt_row_top(g, i + 1));
    EXPECT_EQ(tt_row_bottom(g, 6), 280);
    EXPECT_EQ(tt_col_left(d, 1), 96);
    EXPECT_EQ(tt_col_right(d, 1), 700);
}

TEST(TtGrid, HitTest) {
    TtGrid g = tt_grid(800, 600, 6, 96, false);  // lw 96, hh 38, cw 100, rows of 93
    struct Case {
        int x, y;
        TtCell want;
    } cases[] = {
        {96, 38, {1, 1}},    {195, 130, {1, 1}}, {196, 132, {2, 2}}, {795, 599, {7, 6}},
        {95, 300, {0, 0}},   {300, 37, {0, 0}},  {800, 300, {0, 0}}, {796, 300, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(tt_hit_test(g, c.x, c.y, 3), c.want) << c.x << "," << c.y;
    TtGrid d = tt_grid(800, 600, 6, 96, true);
    EXPECT_EQ(tt_hit_test(d, 500, d.top, 4), (TtCell{4, 1}));
    EXPECT_EQ(tt_hit_test(d, 500, d.top - 1, 4), (TtCell{0, 0}));
    // A grid narrower than seven pixels has no cells.
    EXPECT_EQ(tt_hit_test(tt_grid(100, 300, 6, 96, false), 99, 200, 1), (TtCell{0, 0}));
}

TEST(TtGrid, DayArrowsSitInTheStripAndStayInside) {
    TtGrid d = tt_grid(700, 280, 6, 96, true);
    TtRect prev, next;
    tt_arrow_rects(d, 96, prev, next);
    EXPECT_EQ(prev, (TtRect{8, 29, 34, 49}));
    EXPECT_EQ(next, (TtRect{40, 29, 66, 49}));
    tt_arrow_rects(tt_grid(30, 280, 6, 96, true), 96, prev, next);
    EXPECT_EQ(prev.left, 0);
    EXPECT_LE(prev.right, 30);
    EXPECT_LE(next.right, 30);
}

TEST(TtGrid, CellEntriesFollowTheWeek) {
    std::vector<tt::Entry> es = {entry(1, 1, "每周"), entry(1, 1, "前八周", L"1-8"), entry(1, 2, "别的节")};
    EXPECT_EQ(tt_cell_entries(es, 1, 1, 8).size(), 2u);
    ASSERT_EQ(tt_cell_entries(es, 1, 1, 9).size(), 1u);
    EXPECT_EQ(tt_cell_entries(es, 1, 1, 9)[0]->name, "每周");
}

TEST(Home, CardsTakeTheFirstThreePeriodsOfTheDay) {
    // 2026-03-02 is a Monday.
    std::vector<tt::Entry> es = {entry(1, 5, "五"), entry(1, 4, "四"), entry(1, 2, "二甲"), entry(1, 2, "二乙"),
                                 entry(1, 1, "一"), entry(2, 3, "周二的")};
    es[0].place = "A101";
    es[4].teacher = "李老师";
    std::vector<tt::TimeSlot> slots = tt::default_slots();
    std::vector<HomeCardText> cards;
    EXPECT_EQ(home_fill_cards(cards, es, slots, L"2026-03-02", 1), 3);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].course, L"课程：一");
    EXPECT_EQ(cards[0].teacher, L"任课教师：李老师");
    EXPECT_EQ(cards[0].place, L"地点");
    EXPECT_EQ(cards[0].time, L"时间：" + std::wstring(slots[0].start.begin(), slots[0].start.end()) + L"-" +
                                 std::wstring(slots[0].end.begin(), slots[0].end.end()));
    EXPECT_EQ(cards[1].course, L"课程：二甲");
    EXPECT_EQ(cards[2].course, L"课程：四");

    // Without periods the time stays a bare label; a day without classes gets placeholders.
    EXPECT_EQ(home_fill_cards(cards, es, {}, L"2026-03-03", 1), 1);
    EXPECT_EQ(cards[0].time, L"时间");
    EXPECT_TRUE(cards[0].filled);
    EXPECT_EQ(home_fill_cards(cards, es, slots, L"2026-03-04", 1), 0);
    ASSERT_EQ(cards.size(), 3u);
    for (const HomeCardText& c : cards) {
        EXPECT_FALSE(c.filled);
        EXPECT_EQ(c.course, L"课程");
    }
    // A class limited to weeks 1-8 is gone in week 9; a seventh period never makes a card.
    std::vector<tt::Entry> limited = {entry(1, 1, "前八周", L"1-8"), entry(1, 7, "晚课")};
    EXPECT_EQ(home_fill_cards(cards, limited, slots, L"2026-03-02", 8), 1);
    EXPECT_EQ(home_fill_cards(cards, limited, slots, L"2026-03-02", 9), 0);
    EXPECT_TRUE(home_has_class(limited, L"2026-03-02", 9));
    EXPECT_FALSE(home_has_class(limited, L"2026-03-03", 1));
}

TEST(Home, LayoutAt1280x800) {
    HomeLayout l = HomeCompute(1280, 800, 96);
    for (int j = 0; j < 3; ++j) {
        EXPECT_LT(l.cards[j].top, l.cards[j].bottom);
        EXPECT_LE(l.cards[j].bottom, l.bottom);
        EXPECT_LE(l.cards[j].right, l.calendar.left);
    }
    EXPECT_LT(l.cards[0].bottom, l.cards[1].top);
    // 31 days fill five columns and seven rows inside the calendar.
    TtRect last = home_day_cell(l, 31);
    EXPECT_EQ(last.left, l.calendar.left);
    EXPECT_EQ(last.top, l.calendar.top + 6 * l.cell_h);
    EXPECT_LE(last.bottom, l.calendar.bottom);
    EXPECT_LE(home_day_cell(l, 5).right, l.calendar.right);
    EXPECT_EQ(home_day_cell(l, 6).left, l.calendar.left);
    // A tiny window still gives cells of at least 8 pixels and cards of 8.
    HomeLayout tiny = HomeCompute(300, 200, 96);
    EXPECT_GE(tiny.cell_w, 8);
    EXPECT_GE(tiny.cards[0].bottom - tiny.cards[0].top, 8);
}

}  // namespace
