// The texts behind the course list, the search page and the file menu.
#include <gtest/gtest.h>

#include "library/list_text.h"

namespace {

Course course(const std::string& term, const std::string& teacher, const std::string& status) {
    Course c;
    c.name = "信号与系统";
    c.term = term;
    c.teacher = teacher;
    c.status = status;
    return c;
}

uint64_t stat(uint64_t total, uint64_t this_week) { return (total << 32) | this_week; }

TEST(CourseSubtitle, JoinsWhatIsSetAndAddsTheWeekOnlyWithATimetable) {
    struct Case {
        Course c;
        bool timetable;
        uint64_t stat;
        std::string want;
    } cases[] = {
        {course("2025 秋", "王老师", "进行中"), false, 0, "2025 秋 · 王老师"},
        {course("", "王老师", ""), false, 0, "王老师"},
        {course("2025 秋", "", ""), false, 0, "2025 秋"},
        {course("", "", "进行中"), false, 0, "进行中"},
        {course("", "", ""), false, 0, "未设置"},
        {course("2025 秋", "王老师", ""), true, stat(0, 0), "2025 秋 · 王老师 ｜ 未排课"},
        {course("", "", ""), true, stat(3, 0), "未设置 ｜ 本周无课"},
        {course("2025 秋", "", ""), true, stat(3, 2), "2025 秋 ｜ 本周 2 节"},
    };
    for (const Case& k : cases) EXPECT_EQ(course_subtitle(k.c, k.timetable, k.stat), k.want);
}

TEST(SearchText, TypeFilterIgnoresAllAndBlankAndLowerCases) {
    EXPECT_EQ(search_type_filter(""), "");
    EXPECT_EQ(search_type_filter("  "), "");
    EXPECT_EQ(search_type_filter("全部"), "");
    EXPECT_EQ(search_type_filter(" 全部 "), "");
    EXPECT_EQ(search_type_filter("PDF"), "pdf");
    EXPECT_EQ(search_type_filter(" Docx "), "docx");
}

TEST(SearchText, ReportNamesQueryCountAndTypeWhenFiltered) {
    EXPECT_EQ(search_status_text("傅里叶 变换", 3), "检索「傅里叶 变换」：命中 3 个文件");
    EXPECT_EQ(search_log_line("傅里叶", 0, ""), "检索「傅里叶」命中 0 个文件");
    EXPECT_EQ(search_log_line("傅里叶", 2, "pdf"), "检索「傅里叶」命中 2 个文件（类型：pdf）");
}

}  // namespace

TEST(OneLine, ControlCharactersBecomeSpacesAndTheRestStays) {
    EXPECT_EQ(one_line("第\t1\t页\r\n傅里叶 变换"), "第 1 页  傅里叶 变换");
    EXPECT_EQ(one_line("a\x01\x7F" "b"), "a  b");
    EXPECT_EQ(one_line("——「重点」"), "——「重点」");  // UTF-8 bytes above 0x7F stay
}
