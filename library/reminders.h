// Reminders of assignments and course ends that are due soon or overdue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/db.h"

struct Reminder {
    Assignment assignment;   // a synthetic "【结课】" one for a course end
    int days_left = 0;       // negative when overdue
    std::string course_name;
};

// Unfinished assignments and course ends due within window days (every
// overdue one too), most overdue first.
std::vector<Reminder> collect_reminders(Database& db, int window);
// The same with the current time given.
std::vector<Reminder> collect_reminders_at(Database& db, int window, int64_t now);

// The text of the reminder dialog: reminders within 14 days, then the missing
// assignments of the given courses.
std::string reminders_text(Database& db, const std::vector<Reminder>& reminders,
                           const std::vector<Course>& courses);

// Start-up notice: the status-bar text and one log line per reminder.
std::string reminder_status_text(size_t count);
std::string reminder_log_line(const Reminder& r);
