/*
 * Gathers reminders from every course's unfinished assignments and its end date, and formats them
 * as dialog, status-bar and log text. collect_reminders_at does the work against a given time, and
 * collect_reminders only supplies os::now(). The result is sorted by days left. reminders_text
 * also asks missing_assignments about each given course.
 */
#include "library/reminders.h"

#include <algorithm>

#include "core/dates.h"
#include "core/os.h"
#include "library/assignments.h"

namespace {

// Whole days are counted toward zero on either side. 1.5 days ahead gives 1, 1.5 days past gives
// -1, and anything within a day either side gives 0.
int days_between(int64_t t, int64_t now) {
    if (t >= now) return static_cast<int>((t - now) / 86400);
    return -static_cast<int>((now - t) / 86400);
}

std::string or_dash(const std::string& s) { return s.empty() ? "—" : s; }

}  // namespace

std::vector<Reminder> collect_reminders(Database& db, int window) {
    return collect_reminders_at(db, window, os::now());
}

std::vector<Reminder> collect_reminders_at(Database& db, int window, int64_t now) {
    std::vector<Reminder> out;
    for (const Course& course : db.list_courses()) {
        for (const Assignment& a : db.list_assignments(course.id)) {
            if (a.status == "已提交" || a.status == "已批改") continue;
            int64_t t = parse_date(a.due_date);
            // A due date that parse_date returns as 0 is treated as absent and gives no reminder.
            if (t == 0) continue;
            int days = days_between(t, now);
            // There is no lower bound, so overdue assignments of any age are kept.
            if (days <= window) out.push_back({a, days, course.name});
        }
        int64_t end = parse_date(course.end_date);
        // This check comes after the assignment loop. A finished or archived course therefore
        // still reports its assignments; only its end reminder is skipped.
        if (end == 0 || course.status == "已结课" || course.status == "已归档") continue;
        int days = days_between(end, now);
        if (days > window) continue;
        // The course end is shown as a synthetic assignment with the course's id, a "【结课】" title,
        // the end date and the status "待归档".
        Reminder r;
        r.assignment.course_id = course.id;
        r.assignment.title = "【结课】" + course.name;
        r.assignment.due_date = course.end_date;
        r.assignment.status = "待归档";
        r.days_left = days;
        r.course_name = course.name;
        out.push_back(r);
    }
    // std::sort is not stable, so reminders with equal days_left come out in no set order.
    std::sort(out.begin(), out.end(),
              [](const Reminder& a, const Reminder& b) { return a.days_left < b.days_left; });
    return out;
}

std::string reminders_text(Database& db, const std::vector<Reminder>& reminders,
                           const std::vector<Course>& courses) {
    std::string t;
    if (reminders.empty()) {
        t = "未来 14 天内没有临近截止的作业或结课提醒。\n\n"
            "提示：在课程「编辑」中填写结课日期，或在作业清单中登记截止日期后，即可收到提醒。";
    } else {
        t = "未来 14 天的待办提醒：\r\n\r\n";
        for (const Reminder& r : reminders) {
            // Examples: -3 gives "已逾期 3 天", 0 gives "今天到期" and 5 gives "还剩 5 天".
            std::string when = r.days_left < 0    ? "已逾期 " + std::to_string(-r.days_left) + " 天"
                               : r.days_left == 0 ? "今天到期"
                                                  : "还剩 " + std::to_string(r.days_left) + " 天";
            t += "· " + r.course_name + " ｜ " + r.assignment.title + " ｜ 截止 " +
                 or_dash(r.assignment.due_date) + " ｜ " + when + " ｜ 状态：" + r.assignment.status +
                 "\r\n";
        }
    }
    std::string lines;
    for (const Course& c : courses) {
        std::vector<int> m = missing_assignments(db, c);
        if (m.empty()) continue;
        lines += "· " + c.name + "：";
        for (size_t i = 0; i < m.size(); ++i) {
            // Missing numbers are joined by "、", with none before the first.
            if (i) lines += "、";
            lines += "第 " + std::to_string(m[i]) + " 次作业";
        }
        lines += " 未找到\r\n";
    }
    // The missing-items section is added only when at least one course has a gap.
    if (!lines.empty()) t += "\r\n缺失项提示：\r\n" + lines;
    return t;
}

std::string reminder_status_text(size_t count) {
    return "⚠ " + std::to_string(count) + " 项作业将在 7 天内截止，详见各课程";
}

std::string reminder_log_line(const Reminder& r) {
    // Overdue reminders carry no day count here, and 0 days reads "还剩 0 天".
    std::string when =
        r.days_left < 0 ? "已逾期" : "还剩 " + std::to_string(r.days_left) + " 天";
    return "[提醒] " + r.course_name + " · " + r.assignment.title + " · 截止 " +
           r.assignment.due_date + " · " + when;
}
