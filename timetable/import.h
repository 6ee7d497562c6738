// From the academic office's spreadsheet to the stored timetable, and from
// the timetable to the course library: the import that the worker runs, the
// texts the UI shows afterwards, the matching of timetable course names with
// library courses, and creating a course for a timetable name.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "sheet/xls.h"
#include "store/db.h"
#include "timetable/sheet_parser.h"
#include "store/tt_rows.h"

namespace tt {

inline bool parse_sheet(const xls::Sheet& sheet, ImportResult& result, std::wstring& err, Work* work = nullptr) {
    return parse_sheet(sheet.rows, result, err, work);
}

// The sheet's term facts, with every field the sheet left empty taken from the
// stored term (so a start date entered by hand survives a re-import).
TermInfo merge_term(const TermInfo& sheet, const TermInfo& stored);

// The periods to store after an import: when any of the sheet's period
// labels gives times, the sheet's periods alone (one without times keeps the
// stored times of its number, or the default ones); otherwise none, and the
// stored periods stay.
std::vector<TimeSlot> periods_from_sheet(const std::vector<TimeSlot>& sheet, const std::vector<TimeSlot>& stored);

// Reads the first worksheet of the file and parses it; nothing is stored. On
// failure `err` is the UTF-8 text to show.
bool read_timetable(const std::wstring& path, ImportResult& result, std::string& err,
                    const std::atomic<bool>* cancel = nullptr);
// The same within the budget of the file, whose stop flag ends the reading
// and the parsing with false.
bool read_timetable(const std::wstring& path, ImportResult& result, std::string& err, Work& work);

// Reads the first worksheet of the file, parses it, saves the merged term and
// replaces the stored entries, and the stored periods when the sheet gives
// their times (periods_from_sheet). On success `result` is the parse result
// with the sheet's own term facts, and its slots are the periods stored (none
// when the stored ones stayed). On failure `err` is the UTF-8 text to show; the
// stored entries are as they were. A stop requested through *cancel while the
// file is read ends the import with kImportStopped, nothing stored.
bool import_timetable(Database& db, const std::wstring& path, ImportResult& result,
                      std::string& err, const std::atomic<bool>* cancel = nullptr);

inline constexpr const char* kImportStopped = "课表导入已停止，课程表未改动";

// "导入完成：共 N 条课程记录" with the term, the class, the period times taken
// from the sheet and the first warnings.
std::wstring import_report(const ImportResult& result);
// One "[课表] " line per warning, all of them.
std::vector<std::string> import_log_lines(const ImportResult& result);
// How the timetable's course names meet the library; empty when there are no
// names. With missing names the text ends in the question whether to create them.
std::wstring course_check_text(const std::vector<std::wstring>& names,
                               const std::vector<std::wstring>& missing);
// The prompt for a start date when the stored term has none, else empty.
std::wstring missing_start_text(const TermInfo& stored);

std::wstring sync_nothing_text();
std::wstring sync_question(const std::vector<std::wstring>& missing);
std::wstring sync_done_text(int created);

// Both non-empty and one contains the other.
bool tt_name_match(const std::wstring& a, const std::wstring& b);
// Distinct names of the entries with a fixed day and period, in entry order.
std::vector<std::wstring> course_names(const std::vector<Entry>& entries);
// Those names that match no course.
std::vector<std::wstring> missing_courses(const std::vector<Entry>& entries,
                                      const std::vector<Course>& courses);
// The same for names already taken from the entries with course_names.
std::vector<std::wstring> missing_names(const std::vector<std::wstring>& names,
                                        const std::vector<Course>& courses);
// The fixed-time entries matching the course, and those of them that meet in
// `week` (entries without weeks meet every week).
MeetingCount meeting_count(const std::vector<Entry>& entries, const std::wstring& course, int week);

// A course for a timetable name, in a fresh safe folder under the course root
// with its category sub-folders. `log` receives the line to log either way.
bool create_course(Database& db, const TermInfo& term, const std::wstring& name,
                   std::string& log);

}  // namespace tt
