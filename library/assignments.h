// Assignments of a course: the missing numbers, the input line of the
// assignment dialog and the dialog's list text.
#pragma once

#include <string>
#include <vector>

#include "store/db.h"

// 1–99 in Chinese numerals ("十五", "二十"); 100 and above in decimal.
std::string chinese_number(int n);

// The expected numbers 1 … hw_count that neither a record (in any state but
// "未开始") nor a file name in the course's "作业" category accounts for.
std::vector<int> missing_assignments(Database& db, const Course& course);

// The list shown in the assignment dialog (UTF-8, "\r\n" lines).
std::string assignments_text(Database& db, const Course& course);

// Reads "序号 标题 截止日期 状态" (blanks are spaces and tabs). False when the
// line is empty after trimming: nothing to save.
bool parse_assignment_input(const std::wstring& line, int64_t course_id, Assignment& out);

// Stores a (overwriting the first record with the same number), raises the
// course's expected count when the number is beyond it, and returns the log line.
std::string save_assignment(Database& db, Course& course, const Assignment& a);
