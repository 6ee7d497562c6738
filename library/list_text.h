// The texts of the course list, the file list and the search page: course
// subtitles, the search's type filter and its report lines, and the lines
// logged by the file menu. Pure functions: no window, no database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/db.h"
#include "store/tt_rows.h"

// Term and teacher joined by " · "; with neither, the status or "未设置".
// With a timetable, " ｜ " and the week text of the course's meetings.
std::string course_subtitle(const Course& c, bool has_timetable, tt::MeetingCount meetings);

// The extension filter for the typed or chosen type: empty for "" and "全部",
// else the trimmed text in ASCII lower case.
std::string search_type_filter(const std::string& typed);
// `note` is what the query's reader said of it (a cut, a word left out), empty for nothing.
std::string search_status_text(const std::string& query, size_t hits, const std::string& note = "");
// `type` is the filter in use, empty for none.
std::string search_log_line(const std::string& query, size_t hits, const std::string& type);

// What an empty result says: "没有找到包含「…」的文件", and the hint below it,
// which offers every course when the search was limited to one, else says
// what the query's reader noted, if anything.
std::string search_empty_text(const std::string& query);
std::string search_empty_hint(bool one_course, const std::string& note = "");

// The file list's column widths as stored: n numbers joined by ",", 0 for a
// column left at its default. Parsing keeps widths of 1…2000 and gives n
// numbers whatever the text holds.
std::vector<int> parse_column_widths(const std::string& text, size_t n);
std::string format_column_widths(const std::vector<int>& widths);

// The assignment states a file can be given, in menu order; clearing is "".
const std::vector<std::string>& file_status_list();
std::string category_log_line(const std::string& file_name, const std::string& category);
std::string copied_path_log_line(const std::string& path);
// The text on one line: tabs, line breaks and other control characters
// become spaces (a list cell draws them as boxes).
std::string one_line(std::string text);
