// The checks, conversions and texts of the timetable editing commands: the
// settings form (term start, number of weeks, period times), the form that
// edits or adds one class meeting, deleting a meeting, jumping to a week and
// showing a course in the timetable. The shell shows the forms and boxes and
// saves through the store; everything it decides on is here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/tt_rows.h"

namespace tt {

// One field of a form: its label, its first value and, for a drop-down, the options.
struct FieldText {
    std::wstring label;
    std::wstring value;
    std::vector<std::wstring> options;
    bool read_only = false;  // a hint to read, not a value
};

struct FormText {
    std::wstring title;
    int width = 0;
    std::vector<FieldText> fields;
};

// Settings: the start date (or the Monday of `today`), the number of weeks and
// one "start-end" field per period, `slots` being the periods shown.
FormText settings_form(const TermInfo& term, const std::vector<TimeSlot>& slots,
                       const std::wstring& today);
// Reads the settings form's values in field order into the term and periods to
// save. False, with the message to show, when the start date is unreadable.
bool settings_from_form(const TermInfo& stored, const std::vector<TimeSlot>& slots,
                        const std::vector<std::wstring>& values, TermInfo& term,
                        std::vector<TimeSlot>& new_slots, std::wstring& message);
// "开学日期 2026-9-1（星期二）→ 第 1 周 = 2026-08-31 ~ 2026-09-06".
std::wstring settings_summary(const std::wstring& start);
std::string settings_log(const std::wstring& summary, int weeks);
// The box after saving; `term` is the term as stored again.
std::wstring settings_saved_text(const std::wstring& summary, const std::wstring& today,
                                 const TermInfo& term);

// Edit form: name of a period as shown in the drop-down.
std::wstring slot_option(const TimeSlot& slot);
FormText edit_form(const Entry& entry, const std::vector<TimeSlot>& slots);
// Reads the edit form's seven values; `original` is the entry the form was
// opened with. False, with the message to show, when the name is empty.
bool entry_from_form(const Entry& original, const std::vector<TimeSlot>& slots,
                     const std::vector<std::wstring>& values, Entry& out, std::wstring& message);
// The entry with that id takes the new values; without one it is appended.
void put_entry(std::vector<Entry>& entries, int64_t id, const Entry& values);
// Removes the entry with that id; false when there is none.
bool drop_entry(std::vector<Entry>& entries, int64_t id);
const Entry* find_entry(const std::vector<Entry>& entries, int64_t id);
// The entry a cell of that week shows: the first at that day and period that
// meets in the week, or null when the cell looks empty.
const Entry* entry_at(const std::vector<Entry>& entries, int day, int slot, int week);

// The home page's line above its title for a date: "第 n 周 · 星期日" in the
// term, "假期 · 星期日" outside it, and a hint to import when there is no
// timetable at all.
std::wstring day_header_text(const TermInfo& term, bool has_timetable, const std::wstring& date);

std::string edit_log(const std::string& name);
std::wstring edit_create_question(const std::wstring& name);
std::wstring edit_created_text(const std::wstring& name);
std::wstring delete_question(const std::wstring& name);
std::string delete_log(const std::string& name);

// Jump to a week: the form, the week read from it and the log line. A value
// that is not a week of the term (1…weeks) gives 0 and the reason.
FormText jump_form(int current_week);
int jump_week_from_form(const std::wstring& value, int weeks, std::wstring& reason);
std::string jump_log(int week);

// Showing a course in the timetable, with its meetings as meeting_count gives them.
std::wstring view_course_missing_text(const std::wstring& name);
std::wstring view_course_missing_status(const std::wstring& name);
std::wstring view_course_status(const std::wstring& name, MeetingCount meetings);

}  // namespace tt
