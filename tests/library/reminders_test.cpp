/*
 * Tests reminders. collect_reminders_at gathers the unfinished assignments due within a window of
 * days from a given time, and adds a closing reminder for each unfinished course with an end date.
 * reminders_text and the single-line helpers format them for the dialog, the status bar and the
 * log.
 */
#include "library_env.h"

#include "core/dates.h"
#include "library/reminders.h"

namespace {

struct Reminders : LibraryEnv {
    Assignment add(const Course& c, int seq, const std::string& title, const std::string& due,
                   const std::string& status) {
        Assignment a;
        a.course_id = c.id;
        a.seq = seq;
        a.title = title;
        a.due_date = due;
        a.status = status;
        EXPECT_TRUE(db.add_assignment(a));
        return a;
    }
};

}  // namespace

TEST_F(Reminders, DaysLeftWindowAndOrder) {
    Course c = make_course("高数");
    const int64_t noon = parse_date("2026-03-10");
    // days_left drops the fraction toward zero: 1.5 days ahead gives 1, and 3.5 days late gives
    // −3.
    const int64_t now = noon - 86400 * 3 / 2;   // due in 1.5 days
    add(c, 1, "近", "2026-03-10", "未开始");
    add(c, 2, "逾期", "2026-03-05", "进行中");   // 3.5 days ago: -3
    add(c, 3, "远", "2026-04-30", "未开始");
    add(c, 4, "交了", "2026-03-08", "已提交");
    add(c, 5, "批了", "2026-03-08", "已批改");
    add(c, 6, "无日期", "", "未开始");
    add(c, 7, "乱写", "下周", "未开始");
    add(c, 8, "很久以前", "2020-01-01", "未开始");

    std::vector<Reminder> r = collect_reminders_at(db, 7, now);
    ASSERT_EQ(r.size(), 3u);
    // With a 7-day window, submitted and graded items, undated or unparsable dates and the April
    // item are left out. Overdue items stay however old they are, and results come earliest due
    // first.
    EXPECT_EQ(r[0].assignment.title, "很久以前");
    EXPECT_EQ(r[1].assignment.title, "逾期");
    EXPECT_EQ(r[1].days_left, -3);
    EXPECT_EQ(r[2].assignment.title, "近");
    EXPECT_EQ(r[2].days_left, 1);
    EXPECT_EQ(r[2].course_name, "高数");
    // A 60-day window also takes in the April item.
    EXPECT_EQ(collect_reminders_at(db, 60, now).size(), 4u);
}

TEST_F(Reminders, CourseEndUntilTheCourseIsFinished) {
    Course c = make_course("线代");
    c.end_date = "2026-06-20";
    ASSERT_TRUE(db.update_course(c));
    const int64_t now = parse_date("2026-06-15");
    std::vector<Reminder> r = collect_reminders_at(db, 14, now);
    ASSERT_EQ(r.size(), 1u);
    const Assignment& a = r[0].assignment;
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(a.course_id, c.id);
    EXPECT_EQ(a.seq, 0);
    // The closing reminder is a made-up assignment with id 0 and seq 0, titled with 【结课】 plus the
    // course name and marked 待归档.
    EXPECT_EQ(a.title, "【结课】线代");
    EXPECT_EQ(a.due_date, "2026-06-20");
    EXPECT_EQ(a.status, "待归档");
    EXPECT_EQ(r[0].days_left, 5);
    // It is 5 days away, so a 4-day window drops it.
    EXPECT_TRUE(collect_reminders_at(db, 4, now).empty());

    for (const char* done : {"已结课", "已归档"}) {
        c.status = done;
        ASSERT_TRUE(db.update_course(c));
        // Once a course is 已结课 or 已归档, its end date raises no reminder.
        EXPECT_TRUE(collect_reminders_at(db, 14, now).empty()) << done;
    }
}

TEST_F(Reminders, DialogText) {
    EXPECT_EQ(reminders_text(db, {}, {}),
              "未来 14 天内没有临近截止的作业或结课提醒。\n\n"
              "提示：在课程「编辑」中填写结课日期，或在作业清单中登记截止日期后，即可收到提醒。");

    Course c = make_course("物理");
    c.hw_count = 2;
    db.update_course(c);
    add(c, 1, "实验一", "2026-03-10", "未开始");
    std::vector<Reminder> r;
    for (int days : {-2, 0, 3}) {
        Reminder x;
        x.assignment.title = "t" + std::to_string(days);
        x.assignment.status = "未开始";
        x.assignment.due_date = days == 0 ? "" : "2026-03-10";
        x.days_left = days;
        x.course_name = "物理";
        r.push_back(x);
    }
    // In the dialog, negative days show as "已逾期 N 天", zero as "今天到期" and positive as "还剩". An
    // empty due date shows "—". The missing-items section lists numbered items up to the course's
    // hw_count.
    EXPECT_EQ(reminders_text(db, r, db.list_courses()),
              "未来 14 天的待办提醒：\r\n\r\n"
              "· 物理 ｜ t-2 ｜ 截止 2026-03-10 ｜ 已逾期 2 天 ｜ 状态：未开始\r\n"
              "· 物理 ｜ t0 ｜ 截止 — ｜ 今天到期 ｜ 状态：未开始\r\n"
              "· 物理 ｜ t3 ｜ 截止 2026-03-10 ｜ 还剩 3 天 ｜ 状态：未开始\r\n"
              "\r\n缺失项提示：\r\n· 物理：第 1 次作业、第 2 次作业 未找到\r\n");
}

TEST(ReminderNotice, StatusAndLogLines) {
    EXPECT_EQ(reminder_status_text(3), "⚠ 3 项作业将在 7 天内截止，详见各课程");
    Reminder r;
    r.course_name = "高数";
    r.assignment.title = "习题";
    r.assignment.due_date = "2026-03-10";
    r.days_left = 4;
    // The log line shows the remaining day count for any value from 0 up.
    EXPECT_EQ(reminder_log_line(r), "[提醒] 高数 · 习题 · 截止 2026-03-10 · 还剩 4 天");
    r.days_left = -1;
    // Any overdue value shows just "已逾期", with no count.
    EXPECT_EQ(reminder_log_line(r), "[提醒] 高数 · 习题 · 截止 2026-03-10 · 已逾期");
    r.days_left = 0;
    EXPECT_EQ(reminder_log_line(r), "[提醒] 高数 · 习题 · 截止 2026-03-10 · 还剩 0 天");
}
