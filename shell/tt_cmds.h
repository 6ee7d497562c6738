// The timetable commands of the main window: importing a timetable on the
// worker, the report afterwards, creating missing courses, the settings and
// edit forms, deleting a meeting, jumping to a week, showing a course in the
// timetable, and the view's cell notifications. UI thread only; the checks
// and texts come from the timetable module.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "timetable/sheet_parser.h"
#include "store/tt_rows.h"

void DoImportTimetable();
// The import task for one file (DoImportTimetable after the file dialog).
void StartTtImport(const std::wstring& path);
void TtOnImported(const tt::ImportResult& result);
void DoSyncCoursesFromTt();
bool CreateCourseFromTt(const std::wstring& name);
tt::MeetingCount CourseMeetings(const std::wstring& course);

// The entry the cell shows in the view's week, or null.
const tt::Entry* TtEntryAt(int day, int period);
void DoTtSettings();
void DoTtEdit(int day, int period, int64_t id);
void DoTtDelete(int64_t id);
void DoTtJumpWeek();
// "导出日历（.ics）…": the timetable as an iCalendar file, with a save dialog.
void DoTtExportIcs();
void DoViewCourseTt();
// The "编辑" and "删除" buttons: the entry at the view's selected cell.
void DoTtEditSelected();
void DoTtDeleteSelected();

// WM_APP + 20 codes 1 (double click) and 2 (right click) of a cell.
void OnTtViewNotify(WPARAM code, LPARAM lp);
