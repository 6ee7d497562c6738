// The timetable in the real main window: importing a timetable through the
// task, the report and follow-up questions, the week grid and its
// navigation, editing from the view, and the home page's cards of today.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/testkit.h"
#include "core/dates.h"
#include "core/utf.h"
#include "library/course_folder.h"
#include "shell/home.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/tasks.h"
#include "shell/tt_cmds.h"
#include "shell/tt_geometry.h"
#include "shell/tt_state.h"
#include "shell/ttwin.h"
#include "shell/ui.h"
#include "timetable/dates.h"
#include "timetable/import.h"
#include "timetable/weeks.h"
#include "window_kit.h"

namespace {

class TimetableUi : public kit::MainWindowTest {
protected:
    // Runs the import task and waits until it and its report are done.
    void import(const std::string& fixture) {
        size_t before = kit::g_boxes.size();
        StartTtImport(testkit::fixture("timetable/" + fixture));
        ASSERT_TRUE(kit::pump_until([&] { return !g_busy && kit::g_boxes.size() > before; }, 20000));
        kit::pump_for(300);
    }

    bool saw_box(const std::wstring& caption, const std::wstring& prefix) const {
        return std::any_of(kit::g_boxes.begin(), kit::g_boxes.end(), [&](const kit::Box& b) {
            return b.caption == caption && b.text.compare(0, prefix.size(), prefix) == 0;
        });
    }

    // A client point in the middle of a cell of the week grid.
    LPARAM cell_point(int day, int period) {
        RECT rc;
        GetClientRect(g_ttView, &rc);
        TtGrid g = tt_grid(rc.right, rc.bottom, ttwin::slot_count_pub(), ui::dpi(), ttwin::day_view());
        int x = (tt_col_left(g, day) + tt_col_right(g, day)) / 2;
        int y = (tt_row_top(g, period) + tt_row_bottom(g, period)) / 2;
        return MAKELPARAM(x, y);
    }
};

TEST_F(TimetableUi, ImportShowsTheWeekGridAndReplacesOnReimport) {
    start();
    kit::g_answers = {IDNO};  // do not create the missing courses
    import("with_start.xlsx");
    EXPECT_EQ(g_page, 2);
    EXPECT_TRUE(IsWindowVisible(g_ttView));
    EXPECT_TRUE(saw_box(L"导入课表", L"导入完成：共 12 条课程记录\n学期：2025-2026-2　班级：软件2301"));
    EXPECT_TRUE(saw_box(L"翎卷阁", L"课表里有 "));
    EXPECT_TRUE(logged("[课表] 「创新实践」缺少周次信息，已按整学期处理；"));
    EXPECT_TRUE(kit::g_forms.empty());  // the sheet has a start date: no settings prompt
    EXPECT_EQ(g_db.tt_list_entries().size(), 12u);
    EXPECT_EQ(g_db.tt_term().start, "2026-03-02");
    EXPECT_EQ(ttwin::entry_count(), 12);
    EXPECT_TRUE(ttwin::has_schedule());
    // The sheet's own four periods, two of them with the times its labels give.
    EXPECT_EQ(ttwin::slot_count_pub(), 4);
    EXPECT_EQ(g_db.tt_list_slots().size(), 4u);

    // The same file again replaces the entries.
    kit::g_answers = {IDNO};
    import("with_start.xlsx");
    EXPECT_EQ(g_db.tt_list_entries().size(), 12u);

    // Week navigation: the term of 2026-03-02 has 20 weeks.
    ttwin::goto_week(1);
    command(kIdTtNextWeek);
    command(kIdTtNextWeek);
    EXPECT_EQ(ttwin::current_week(), 3);
    EXPECT_EQ(ttwin::week_label().substr(0, 20), L"第 3 周 · 3/16 – 3/22");
    for (int i = 0; i < 25; ++i) command(kIdTtNextWeek);
    EXPECT_EQ(ttwin::current_week(), 20);
    command(kIdTtPrevWeek);
    EXPECT_EQ(ttwin::current_week(), 19);
    ttwin::goto_week(0);
    EXPECT_EQ(ttwin::current_week(), 1);

    kit::g_on_form = [](HWND form) {
        SetWindowTextW(GetDlgItem(form, 1000), L"99");
        return IDOK;
    };
    // A week outside the term is refused with the reason, and the view stays.
    size_t boxes = kit::g_boxes.size();
    command(kIdTtJump);
    EXPECT_EQ(ttwin::current_week(), 1);
    ASSERT_EQ(kit::g_boxes.size(), boxes + 1);
    EXPECT_EQ(kit::g_boxes.back().text, L"本学期共 20 周，请输入 1 到 20 之间的周次（输入的是「99」）。");
    kit::g_on_form = [](HWND form) {
        SetWindowTextW(GetDlgItem(form, 1000), L"12");
        return IDOK;
    };
    kit::pump_for(450);
    command(kIdTtJump);
    EXPECT_EQ(ttwin::current_week(), 12);
    EXPECT_TRUE(logged("已切换到第 12 周"));
    ttwin::goto_week(1);
    screenshot("tt-page2-week1");

    // Selecting Wednesday's first period and deleting its class.
    const tt::Entry* english = TtEntryAt(3, 1);
    ASSERT_NE(english, nullptr);
    std::string name = english->name;
    SendMessageW(g_ttView, WM_LBUTTONDOWN, MK_LBUTTON, cell_point(3, 1));
    int day = 0, period = 0;
    ttwin::selected_cell(day, period);
    EXPECT_EQ(day, 3);
    EXPECT_EQ(period, 1);
    kit::g_answers = {IDYES};
    kit::pump_for(450);
    command(kIdTtDelete);
    EXPECT_EQ(g_db.tt_list_entries().size(), 11u);
    EXPECT_TRUE(logged("已删除课程表条目：" + name));
    EXPECT_TRUE(saw_box(L"翎卷阁", L"确定从课程表中删除「" + u16(name) + L"」吗？"));
}

TEST_F(TimetableUi, DoubleClickOnAnEmptyCellAddsAClass) {
    start();
    ShowPage(2);
    kit::pump_for(100);
    kit::g_on_form = [](HWND form) {
        SetWindowTextW(GetDlgItem(form, 1000), L"编译原理");
        SetWindowTextW(GetDlgItem(form, 1002), L"教三-101");
        return IDOK;
    };
    kit::g_answers = {IDNO};  // no course for it
    SendMessageW(g_ttView, WM_LBUTTONDBLCLK, MK_LBUTTON, cell_point(2, 4));
    ASSERT_TRUE(kit::pump_until([] { return !g_db.tt_list_entries().empty(); }, 5000));
    kit::pump_for(200);
    ASSERT_EQ(kit::g_forms.size(), 1u);
    EXPECT_EQ(kit::g_forms[0], L"新增课程");
    std::vector<tt::Entry> es = g_db.tt_list_entries();
    ASSERT_EQ(es.size(), 1u);
    EXPECT_EQ(es[0].name, "编译原理");
    EXPECT_EQ(es[0].place, "教三-101");
    EXPECT_EQ(es[0].day, 2);
    EXPECT_EQ(es[0].slot, 4);
    EXPECT_EQ(es[0].week_bits, tt::parse_weeks(L"1-20"));
    EXPECT_EQ(ttwin::entry_count(), 1);
    EXPECT_TRUE(logged("课程表已更新：编译原理"));

    // Without a selected cell the edit button only asks for one.
    kit::g_forms.clear();
    command(kIdTtEdit);
    EXPECT_TRUE(kit::g_forms.empty());
    EXPECT_TRUE(saw_box(L"翎卷阁", L"请先点选课表里的一个格子。"));

    // An unreadable start date saves nothing.
    kit::g_on_form = [](HWND form) {
        SetWindowTextW(GetDlgItem(form, 1000), L"下周一");
        SetWindowTextW(GetDlgItem(form, 1001), L"30");
        return IDOK;
    };
    command(kIdTtSettings);
    EXPECT_TRUE(saw_box(L"翎卷阁", L"开学日期看不懂：「下周一」"));
    EXPECT_EQ(g_db.tt_term().weeks, 20);
    EXPECT_TRUE(g_db.tt_term().start.empty());
}

TEST_F(TimetableUi, FreshImportWithoutStartDateOpensTheSettings) {
    start();
    kit::g_answers = {IDYES, IDYES};  // create the missing courses, confirm
    int forms = 0;
    kit::g_on_form = [&](HWND form) {
        ++forms;
        SetWindowTextW(GetDlgItem(form, 1000), L"2026-9-1");
        return IDOK;
    };
    import("personal.xlsx");
    ASSERT_TRUE(kit::pump_until([&] { return forms == 1 && !g_modal; }, 10000));
    kit::pump_for(200);
    EXPECT_TRUE(saw_box(L"翎卷阁", L"课表里没有开学日期。"));
    EXPECT_EQ(g_db.tt_term().start, "2026-9-1");
    EXPECT_TRUE(saw_box(L"课表设置", L"课表设置已保存"));
    EXPECT_TRUE(logged("课表设置已更新：开学日期 2026-9-1（星期二）→ 第 1 周 = 2026-08-31 ~ 2026-09-06，共 20 周"));
    // Every fixed-time course of the timetable now has a library course.
    EXPECT_TRUE(saw_box(L"翎卷阁", L"将要创建 "));
    EXPECT_FALSE(g_courses.empty());
    EXPECT_TRUE(tt::missing_courses(g_ttEntries, g_courses).empty());
    EXPECT_TRUE(saw_box(L"翎卷阁", L"已创建 "));
}

TEST_F(TimetableUi, UnreadableFileLeavesTheTimetable) {
    start();
    kit::g_answers = {IDNO};
    import("with_start.xlsx");
    size_t before = kit::g_boxes.size();
    import("not_a_workbook.xls");
    ASSERT_GT(kit::g_boxes.size(), before);
    EXPECT_EQ(kit::g_boxes[before].text.rfind(L"无法读取课表文件：", 0), 0u);
    EXPECT_EQ(g_db.tt_list_entries().size(), 12u);
    import("grades.xlsx");
    EXPECT_EQ(g_db.tt_list_entries().size(), 12u);
}

TEST_F(TimetableUi, CourseMenuShowsTheCourseInTheTimetable) {
    start();
    kit::g_answers = {IDYES, IDYES};  // create the missing courses
    import("with_start.xlsx");
    auto select = [](const std::string& name) {
        for (size_t i = 0; i < g_courses.size(); ++i)
            if (g_courses[i].name == name) g_selCourse = static_cast<int>(i);
    };
    ShowPage(0);
    select("线性代数");
    ttwin::goto_week(2);  // an odd-weeks course has no class in week 2
    SendMessageW(g_hwnd, WM_COMMAND, MAKEWPARAM(kCmdCourseTt, 0), 0);
    EXPECT_EQ(g_page, 2);
    EXPECT_EQ(StatusText(0).rfind(L"已到课表页，「线性代数」的课已用深色框标出（本周没课，共 1 节", 0), 0u);

    // Day view: the arrows step through the days and wrap into the next week.
    command(kIdTtDayView);
    EXPECT_TRUE(ttwin::day_view());
    EXPECT_EQ(kit::window_text(g_ttButtons[4]), L"日视图");
    ttwin::goto_week(3);
    ttwin::set_day(7);
    RECT rc;
    GetClientRect(g_ttView, &rc);
    TtRect prev, next;
    tt_arrow_rects(tt_grid(rc.right, rc.bottom, ttwin::slot_count_pub(), ui::dpi(), true), ui::dpi(), prev, next);
    SendMessageW(g_ttView, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM((next.left + next.right) / 2, (next.top + next.bottom) / 2));
    EXPECT_EQ(ttwin::current_day(), 1);
    EXPECT_EQ(ttwin::current_week(), 4);
    SendMessageW(g_ttView, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM((prev.left + prev.right) / 2, (prev.top + prev.bottom) / 2));
    EXPECT_EQ(ttwin::current_day(), 7);
    EXPECT_EQ(ttwin::current_week(), 3);
    screenshot("tt-page2-dayview");
}

TEST_F(TimetableUi, HomePageShowsTodaysClasses) {
    std::wstring today = u16(today_str());
    int wd = tt::weekday_of(today);
    {
        Database db;
        ASSERT_TRUE(db.open(default_db_path()));
        tt::TermInfo term;
        term.start = u8(tt::monday_of(today));
        term.term = "2026 秋";
        ASSERT_TRUE(db.tt_save_term(term));
        std::vector<tt::Entry> es;
        const char* names[] = {"高等数学", "大学英语", "数据结构", "操作系统"};
        int periods[] = {1, 2, 4, 5};
        for (int i = 0; i < 4; ++i) {
            tt::Entry e;
            e.day = wd;
            e.slot = periods[i];
            e.name = names[i];
            e.teacher = "王老师";
            e.place = "教一-20" + std::to_string(i);
            es.push_back(e);
        }
        tt::Entry other;
        other.day = wd % 7 + 1;
        other.slot = 3;
        other.name = "明天的课";
        es.push_back(other);
        ASSERT_TRUE(db.tt_replace_entries(es));
    }
    start();
    EXPECT_EQ(g_page, 0);
    std::vector<HomeCardText> cards;
    EXPECT_EQ(HomeFillCards(cards, HomeSelDate()), 3);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].course, L"课程：高等数学");
    EXPECT_EQ(cards[1].course, L"课程：大学英语");
    EXPECT_EQ(cards[2].course, L"课程：数据结构");
    EXPECT_EQ(cards[2].place, L"地点：教一-202");
    EXPECT_EQ(cards[0].time.substr(0, 3), L"时间：");
    EXPECT_EQ(HomeWeekOf(today), 1);
    screenshot("tt-page0-home");

    // Next month through the chevron: day 1 of today's month becomes day 1 of the next.
    RECT rc;
    GetClientRect(g_hwnd, &rc);
    HomeLayout l = HomeCompute(rc.right, rc.bottom, ui::dpi());
    int y = g_homeYear, m = g_homeMon;
    SendMessageW(g_hwnd, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM((l.next.left + l.next.right) / 2, (l.next.top + l.next.bottom) / 2));
    EXPECT_EQ(g_homeMon, m == 12 ? 1 : m + 1);
    EXPECT_EQ(g_homeYear, m == 12 ? y + 1 : y);
    EXPECT_EQ(g_homeDay, 1);
    TtRect c = home_day_cell(l, 12);
    SendMessageW(g_hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((c.left + c.right) / 2, (c.top + c.bottom) / 2));
    EXPECT_EQ(g_homeDay, 12);
    // A click beside the calendar changes nothing.
    SendMessageW(g_hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(l.calendar.left - 5, l.calendar.top + 5));
    EXPECT_EQ(g_homeDay, 12);

    ShowPage(2);
    kit::pump_for(100);
    screenshot("tt-page2-today");
}

// Stores a term and entries before the window starts.
void seed_timetable(const tt::TermInfo& term, const std::vector<tt::Entry>& entries) {
    Database db;
    ASSERT_TRUE(db.open(default_db_path()));
    ASSERT_TRUE(db.tt_save_term(term));
    ASSERT_TRUE(db.tt_replace_entries(entries));
}

tt::Entry meeting(int day, int slot, const char* name, const wchar_t* weeks) {
    tt::Entry e;
    e.day = day;
    e.slot = slot;
    e.name = name;
    e.weeks = u8(weeks);
    e.week_bits = weeks[0] ? tt::parse_weeks(weeks) : 0;
    return e;
}

// Before the first teaching Monday the home page shows no classes and no
// dots, though a class meets every day of every week.
TEST_F(TimetableUi, HomePageOutsideTheTermShowsNoClasses) {
    std::wstring today = u16(today_str());
    tt::TermInfo term;
    term.start = u8(tt::date_plus_days(tt::monday_of(today), 14));
    std::vector<tt::Entry> es;
    for (int d = 1; d <= 7; ++d) es.push_back(meeting(d, 1, "高等数学", L""));
    seed_timetable(term, es);
    start();
    EXPECT_EQ(HomeWeekOf(today), 0);
    std::vector<HomeCardText> cards;
    EXPECT_EQ(HomeFillCards(cards, today), 0);
    EXPECT_FALSE(home_has_class(g_ttEntries, today, HomeWeekOf(today)));
    std::wstring in_term = tt::date_plus_days(today, 14);
    EXPECT_EQ(HomeFillCards(cards, in_term), 1);
    screenshot("tt-page0-holiday");
}

// In week 10 a cell shows 概率论 (weeks 9-16), not 线性代数 (weeks 1-8):
// its double click edits 概率论; in week 17 the cell is empty and offers a
// new class.
TEST_F(TimetableUi, CellActionsPickTheEntryShownThatWeek) {
    tt::TermInfo term;
    term.start = u8(tt::monday_of(u16(today_str())));
    seed_timetable(term, {meeting(3, 2, "线性代数", L"1-8"), meeting(3, 2, "概率论", L"9-16")});
    start();
    ShowPage(2);
    static std::wstring s_name;
    kit::g_on_form = [](HWND form) {
        s_name = kit::window_text(GetDlgItem(form, 1000));
        return IDCANCEL;
    };
    struct Case {
        int week;
        const wchar_t* form;
        const wchar_t* name;
    };
    for (const Case& c : {Case{10, L"编辑课程", L"概率论"}, Case{3, L"编辑课程", L"线性代数"},
                          Case{17, L"新增课程", L""}}) {
        SCOPED_TRACE(c.week);
        kit::g_forms.clear();
        ttwin::goto_week(c.week);
        kit::pump_for(50);
        SendMessageW(g_ttView, WM_LBUTTONDBLCLK, MK_LBUTTON, cell_point(3, 2));
        kit::pump_for(200);
        ASSERT_EQ(kit::g_forms.size(), 1u);
        EXPECT_EQ(kit::g_forms[0].substr(0, 4), std::wstring(c.form).substr(0, 4));
        EXPECT_EQ(s_name, c.name);
        EXPECT_EQ(TtEntryAt(3, 2) ? u16(TtEntryAt(3, 2)->name) : L"", c.name);
    }
}

TEST_F(TimetableUi, ClearingTheTimetableAsksFirst) {
    seed_timetable(tt::TermInfo{}, {meeting(1, 1, "高等数学", L"")});
    start();
    kit::g_answers = {IDNO};
    command(kCmdClearTt);
    ASSERT_EQ(kit::g_boxes.size(), 1u);
    EXPECT_EQ(kit::g_boxes[0].text, L"确定清空整个课程表吗？此操作不可恢复。");
    EXPECT_EQ(g_db.tt_list_entries().size(), 1u);
    Sleep(420);
    kit::g_answers = {IDYES};
    command(kCmdClearTt);
    EXPECT_TRUE(g_db.tt_list_entries().empty());
    EXPECT_TRUE(g_ttEntries.empty());
    EXPECT_FALSE(ttwin::has_schedule());
    EXPECT_TRUE(logged("课程表已清空"));
}

// The first tick after midnight reloads the view, its week and the course
// subtitles; a tick on the same day changes nothing.
TEST_F(TimetableUi, DayChangeRefreshesTheWholeView) {
    tt::TermInfo term;
    term.start = u8(tt::monday_of(u16(today_str())));
    seed_timetable(term, {meeting(1, 1, "高等数学", L"")});
    {
        Database db;
        ASSERT_TRUE(db.open(default_db_path()));
        Course c;
        c.name = "高等数学";
        std::wstring folder;
        ASSERT_EQ(add_course_with_folder(db, c, tmp / "courses", folder), CourseCreate::ok);
    }
    start();
    ttwin::goto_week(7);
    // Stored behind the window's back: only a reload shows it.
    std::vector<tt::Entry> es = g_db.tt_list_entries();
    es.push_back(meeting(2, 3, "高等数学", L""));
    ASSERT_TRUE(g_db.tt_replace_entries(es));

    SendMessageW(g_hwnd, WM_TIMER, 1, 0);
    EXPECT_EQ(ttwin::current_week(), 7);
    EXPECT_EQ(ttwin::entry_count(), 1);

    g_lastDayD = 0;  // the day the window last saw is over
    SendMessageW(g_hwnd, WM_TIMER, 1, 0);
    EXPECT_EQ(ttwin::current_week(), 1);
    EXPECT_EQ(ttwin::entry_count(), 2);
    ASSERT_EQ(g_courseItems.size(), 1u);
    EXPECT_NE(g_courseItems[0].subtitle.find(L"本周 2 节"), std::wstring::npos) << u8(g_courseItems[0].subtitle);
    EXPECT_NE(ttwin::week_label().find(L"（本周）"), std::wstring::npos);
}

}  // namespace
