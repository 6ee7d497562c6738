// The texts behind the course list, the search page and the file menu.
#include <gtest/gtest.h>

#include "library/list_text.h"
#include "library/status_text.h"

namespace {

// Builds a course under one fixed name, so each case differs only in term, teacher and status.
Course course(const std::string& term, const std::string& teacher, const std::string& status) {
    Course c;
    c.name = "信号与系统";
    c.term = term;
    c.teacher = teacher;
    c.status = status;
    return c;
}

// The cases show the rule: term and teacher are joined by " · ", and status shows only when both
// are empty. With nothing set the text is "未设置". A timetable adds a part after " ｜ ": a count of
// {0, 0} gives "未排课", {3, 0} gives "本周无课", and {3, 2} gives "本周 2 节".
TEST(CourseSubtitle, JoinsWhatIsSetAndAddsTheWeekOnlyWithATimetable) {
    struct Case {
        Course c;
        bool timetable;
        tt::MeetingCount meetings;
        std::string want;
    } cases[] = {
        {course("2025 秋", "王老师", "进行中"), false, {}, "2025 秋 · 王老师"},
        {course("", "王老师", ""), false, {}, "王老师"},
        {course("2025 秋", "", ""), false, {}, "2025 秋"},
        {course("", "", "进行中"), false, {}, "进行中"},
        {course("", "", ""), false, {}, "未设置"},
        {course("2025 秋", "王老师", ""), true, tt::MeetingCount{0, 0}, "2025 秋 · 王老师 ｜ 未排课"},
        {course("", "", ""), true, tt::MeetingCount{3, 0}, "未设置 ｜ 本周无课"},
        {course("2025 秋", "", ""), true, tt::MeetingCount{3, 2}, "2025 秋 ｜ 本周 2 节"},
    };
    for (const Case& k : cases) EXPECT_EQ(course_subtitle(k.c, k.timetable, k.meetings), k.want);
}

// The filter trims spaces and lower-cases the text. "全部", even with spaces around it, means no
// filter and gives an empty string.
TEST(SearchText, TypeFilterIgnoresAllAndBlankAndLowerCases) {
    EXPECT_EQ(search_type_filter(""), "");
    EXPECT_EQ(search_type_filter("  "), "");
    EXPECT_EQ(search_type_filter("全部"), "");
    EXPECT_EQ(search_type_filter(" 全部 "), "");
    EXPECT_EQ(search_type_filter("PDF"), "pdf");
    EXPECT_EQ(search_type_filter(" Docx "), "docx");
}

// The note in full-width brackets and the "类型" part are added only when they are not empty.
TEST(SearchText, ReportNamesQueryCountAndTypeWhenFiltered) {
    EXPECT_EQ(search_status_text("傅里叶 变换", 3), "检索「傅里叶 变换」：命中 3 个文件");
    EXPECT_EQ(search_status_text("-实验", 0, "只有排除的词"), "检索「-实验」：命中 0 个文件（只有排除的词）");
    EXPECT_EQ(search_log_line("傅里叶", 0, ""), "检索「傅里叶」命中 0 个文件");
    EXPECT_EQ(search_log_line("傅里叶", 2, "pdf"), "检索「傅里叶」命中 2 个文件（类型：pdf）");
}

// The cases show how the end text is chosen. When stopped, a percent of 87 is shown, but -1 and
// 100 are not. When not stopped, the last report is kept as it is, a "[停止] " prefix is removed,
// and "[错误] " becomes "建索引失败：". A blank report becomes "建索引完成".
TEST(StatusText, TaskEndSaysStoppedAndHowFarOrTheLastReport) {
    struct Case {
        bool stopped;
        int percent;
        const char* last;
        const char* want;
    } cases[] = {
        {true, 87, "已索引 10 个", "已停止建索引（已完成 87%）"},
        {true, -1, "", "已停止建索引"},
        {true, 100, "", "已停止建索引"},
        {false, 100, "全文索引完成，成功索引 12 个文件", "全文索引完成，成功索引 12 个文件"},
        {false, -1, "[停止] 导入已中止", "导入已中止"},
        {false, -1, "[错误] 磁盘已满", "建索引失败：磁盘已满"},
        {false, -1, "  ", "建索引完成"},
    };
    // Streaming the wanted text names the failing case.
    for (const Case& c : cases) EXPECT_EQ(task_end_text("建索引", c.stopped, c.percent, c.last), c.want) << c.want;
}

// Each wchar_t is 10 px wide. Nine characters at 60 px keep five plus "…", which is 60 px. At 5 px
// only "…" is left, even though it is 10 px wide.
TEST(StatusText, FitKeepsTheLongestHeadWithAnEllipsis) {
    auto width = [](const std::wstring& s) { return static_cast<int>(s.size()) * 10; };
    EXPECT_EQ(fit_with_ellipsis(L"当前课程：高数", 70, width), L"当前课程：高数");
    EXPECT_EQ(fit_with_ellipsis(L"当前课程：高等数学", 60, width), L"当前课程：…");
    EXPECT_EQ(fit_with_ellipsis(L"当前课程", 5, width), L"…");
    EXPECT_EQ(fit_with_ellipsis(L"", 0, width), L"");
    // Only a 2-byte wchar_t splits the character into a surrogate pair.
    if (sizeof(wchar_t) == 2) {
        // A character outside the BMP is one pair: never half of it.
        std::wstring s = L"ab";
        s += static_cast<wchar_t>(0xD83D);
        s += static_cast<wchar_t>(0xDE00);
        s += L"cd";
        // "ab", the high half and "…" would fit in exactly 40 px, so the result shows the whole
        // pair is dropped.
        EXPECT_EQ(fit_with_ellipsis(s, 40, width), L"ab…");
    }
}

TEST(ColumnWidths, RoundTripAndJunkFallsBackToDefaults) {
    EXPECT_EQ(format_column_widths({0, 0, 120, 0, 0, 0}), "0,0,120,0,0,0");
    EXPECT_EQ(parse_column_widths("0,0,120,0,0,0", 6), (std::vector<int>{0, 0, 120, 0, 0, 0}));
    EXPECT_EQ(parse_column_widths("", 6), (std::vector<int>(6, 0)));
    // 300 is kept, and " 80 " is trimmed to 80. "abc", -5, 99999 and 2001 fall back to 0. Entries
    // after the sixth are dropped.
    EXPECT_EQ(parse_column_widths("300,abc,-5,99999,2001, 80 ,7,8", 6), (std::vector<int>{300, 0, 0, 0, 0, 80}));
    // A short list is padded with zeros up to the count.
    EXPECT_EQ(parse_column_widths("50", 3), (std::vector<int>{50, 0, 0}));
}

TEST(SearchText, EmptyResultNamesTheQueryAndOffersEveryCourse) {
    EXPECT_EQ(search_empty_text("红黑树"), "没有找到包含「红黑树」的文件");
    EXPECT_NE(search_empty_hint(true).find("全部课程"), std::string::npos);
    EXPECT_EQ(search_empty_hint(false).find("全部课程"), std::string::npos);
    // The query's own note says why better than the general hint, but the
    // offer of every course comes first.
    EXPECT_EQ(search_empty_hint(false, "查询过长"), "查询过长");
    // The note comes after the offer of every course and does not replace it.
    EXPECT_NE(search_empty_hint(true, "查询过长").find("全部课程"), std::string::npos);
}

}  // namespace

// Each control byte becomes one space, so "\r\n" becomes two spaces.
TEST(OneLine, ControlCharactersBecomeSpacesAndTheRestStays) {
    EXPECT_EQ(one_line("第\t1\t页\r\n傅里叶 变换"), "第 1 页  傅里叶 变换");
    EXPECT_EQ(one_line("a\x01\x7F" "b"), "a  b");
    EXPECT_EQ(one_line("——「重点」"), "——「重点」");  // UTF-8 bytes above 0x7F stay
}
