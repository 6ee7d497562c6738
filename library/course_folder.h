// Course folders: where new ones go, how a course name becomes a folder name
// that stays inside the chosen parent, and the one function that makes a
// course's folder with its category sub-folders and adds the course.
// Used by the new-course form and by courses created from the timetable.
#pragma once

#include <string>
#include <vector>

#include "store/db.h"

// The "root_dir" setting, or "Courses" under the application folder.
std::wstring default_course_root(Database& db);
// Initial value of the archive folder in the settings form: "out_dir", or
// the course root joined with "归档".
std::wstring settings_out_dir(Database& db);
// Where an archive goes: "out_dir" when it names an existing folder, else the
// course's own "归档" sub-folder.
std::wstring archive_out_dir(Database& db, const Course& course);
// Where a manifest export goes: "out_dir", or the course's "归档" when empty.
std::wstring export_out_dir(Database& db, const Course& course);
// Stores both folder settings, trimmed; empty values bring the defaults back.
void save_folder_settings(Database& db, const std::wstring& root_dir, const std::wstring& out_dir);

// The course name as one safe folder name: separators and characters that
// Windows forbids become '_', trailing dots and spaces go, device names
// (CON, NUL, COM1 …) get a '_' after them, and a name left empty becomes "_".
std::wstring course_folder_name(const std::string& course_name);

// parent joined with leaf, or the first of leaf(2) … leaf(99) that is not an
// existing folder; leaf(99) when all of them exist.
std::wstring unique_course_folder(const std::wstring& parent, const std::wstring& leaf);

enum class CourseCreate { ok, folder_failed, db_failed };

// Makes a fresh folder for c.name under parent (empty: default_course_root),
// its six category sub-folders, sets c.root_path and adds the course.
// folder receives the folder path in every case, for the messages.
// db_failed leaves the folders on disk and the reason in db.err.
CourseCreate add_course_with_folder(Database& db, Course& c, const std::wstring& parent,
                                    std::wstring& folder);

// The choices of the course status drop-down; the first is a new course's.
const std::vector<std::string>& course_status_list();
// What the new-course form starts from: the last term entered ("2026-秋"
// before any), the first status and no expected assignments.
Course new_course_start(Database& db);

// The eight fields of the new-course and edit-course forms, as typed.
struct CourseForm {
    std::wstring name;
    std::wstring term;
    std::wstring teacher;
    std::wstring end_date;
    std::wstring status;
    std::wstring folder;
    std::wstring hw_count;
    std::wstring note;
};

// The form's values as the course record takes them: texts trimmed, the
// expected count read like _wtoi (leading blanks skipped, no number gives 0).
void apply_course_form(Course& c, const CourseForm& form);

struct NewCourseResult {
    bool ok = false;
    bool warning = false;     // the message is a warning (empty name), not an error
    std::string message;      // what to show when not ok
    std::string log;          // the log line when ok
    std::wstring folder;      // the course folder
    Course course;            // the stored course when ok
};

// The new-course form confirmed: checks the name, creates the folder and the
// course and remembers the term as "last_term".
NewCourseResult new_course(Database& db, const CourseForm& form);

// The edit-course form confirmed: overwrites the record's fields and stores
// it; nothing happens on disk. Returns the log line.
std::string edit_course(Database& db, Course& c, const CourseForm& form);
