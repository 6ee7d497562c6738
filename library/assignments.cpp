/*
 * Works out which numbered assignments of a course are missing, builds the dialog's list text, and
 * reads and stores one typed record. missing_assignments counts a number as done when a database
 * record for it has left the "未开始" state, or when a file name in the course's "作业" category
 * contains the number in one of the patterns number_in_names builds from the decimal form and
 * chinese_number. assignments_text ends with the numbers missing_assignments reports.
 * parse_assignment_input turns a typed line into an Assignment, which save_assignment then writes
 * over the record with the same seq or adds, raising the course's hw_count when needed.
 */
#include "library/assignments.h"

#include <set>

#include "core/ascii.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/text_input.h"

namespace {

// pattern in name; a pattern ending in a digit must not run on into another
// digit, so that "hw1" is not found in "hw12".
bool contains_number_pattern(const std::string& name, const std::string& pattern) {
    // Only a pattern ending in a digit needs the check after the match; "第三次" ends in a non-digit
    // and counts wherever it occurs.
    bool digit_end = !pattern.empty() && is_digit(pattern.back());
    // Each occurrence is tried, restarting one byte past the last start: in "hw12 hw1", "hw1" is
    // rejected at 0 (a '2' follows) and found at 5, where the name ends.
    for (size_t pos = name.find(pattern); pos != std::string::npos;
         pos = name.find(pattern, pos + 1)) {
        size_t after = pos + pattern.size();
        // A match counts when it reaches the end of the name or is followed by a non-digit.
        if (!digit_end || after >= name.size() || !is_digit(name[after])) return true;
    }
    return false;
}

// lowered_names must already be lower-cased. For n = 3 the patterns are "第三次", "第3次", "作业3",
// "作业三", "hw3", "lab3", "实验三" and "实验3"; any one in any name settles it.
bool number_in_names(int n, const std::vector<std::string>& lowered_names) {
    const std::string d = std::to_string(n);
    const std::string c = chinese_number(n);
    const std::string patterns[] = {"第" + c + "次", "第" + d + "次", "作业" + d, "作业" + c,
                                    "hw" + d,        "lab" + d,       "实验" + c, "实验" + d};
    for (const std::string& name : lowered_names)
        for (const std::string& p : patterns)
            if (contains_number_pattern(name, lower_ascii(p))) return true;
    return false;
}

}  // namespace

// 11–19 are "十" plus the units ("十五"); 20–99 are the tens digit, "十", then the units unless zero
// (42 gives "四十二", 30 "三十"); 0, negatives and 100 up fall back to decimal.
std::string chinese_number(int n) {
    static const char* const digits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    if (n >= 1 && n <= 9) return digits[n];
    if (n == 10) return "十";
    if (n >= 11 && n <= 19) return std::string("十") + digits[n - 10];
    if (n >= 20 && n <= 99) {
        std::string s = std::string(digits[n / 10]) + "十";
        if (n % 10 != 0) s += digits[n % 10];
        return s;
    }
    return std::to_string(n);
}

std::vector<int> missing_assignments(Database& db, const Course& course) {
    std::vector<int> missing;
    // When the bounded count is zero or less, nothing can be missing.
    const int expected = bounded_hw_count(course.hw_count);
    if (expected <= 0) return missing;
    std::set<int> done;
    // Records still in "未开始" do not count as done; a seq beyond expected is never looked up.
    for (const Assignment& a : db.list_assignments(course.id))
        if (a.status != "未开始") done.insert(a.seq);
    std::vector<std::string> names;
    // Names are lower-cased once here, as each is compared against eight patterns per number.
    for (const FileRow& f : db.list_files(course.id, "作业")) names.push_back(lower_ascii(f.name));
    // With expected 4, a record done for 1 and a file "HW3.docx", the result is {2, 4}.
    for (int n = 1; n <= expected; ++n)
        if (!done.count(n) && !number_in_names(n, names)) missing.push_back(n);
    return missing;
}

std::string assignments_text(Database& db, const Course& course) {
    // The header shows the stored hw_count, not the bounded count used for the missing numbers.
    std::string t = "课程：" + course.name + " ｜ 预期作业次数：" + std::to_string(course.hw_count) +
                    "\r\n\r\n";
    std::vector<Assignment> list = db.list_assignments(course.id);
    for (size_t i = 0; i < list.size(); ++i) {
        const Assignment& a = list[i];
        // The bracketed number is the position in the list, not seq; an empty due date shows as
        // "—".
        t += "[" + std::to_string(i + 1) + "] 第 " + std::to_string(a.seq) + " 次 ｜ " + a.title +
             " ｜ 截止 " + (a.due_date.empty() ? "—" : a.due_date) + " ｜ 状态：" + a.status + "\r\n";
    }
    // With no records the list says so; the missing numbers still follow.
    if (list.empty()) t += "（暂无作业记录）";
    std::vector<int> missing = missing_assignments(db, course);
    if (!missing.empty()) {
        t += "\r\n缺失项：";
        for (size_t i = 0; i < missing.size(); ++i) {
            if (i) t += "、";
            t += "第 " + std::to_string(missing[i]) + " 次";
        }
    }
    t += "\r\n\r\n—— 在下方输入「序号 标题 截止日期 状态」，留空则仅查看。";
    return t;
}

bool parse_assignment_input(const std::wstring& line, int64_t course_id, Assignment& out) {
    if (trim(u8(line)).empty()) return false;
    std::vector<std::string> tokens;
    std::wstring cur;
    // The appended space flushes the last token without a check after the loop; runs of spaces or
    // tabs yield no empty tokens.
    for (wchar_t ch : line + L" ") {
        if (ch != L' ' && ch != L'\t') {
            cur += ch;
        } else if (!cur.empty()) {
            tokens.push_back(u8(cur));
            cur.clear();
        }
    }
    if (tokens.empty()) return false;
    // out is reset first, so fields of an earlier record never carry over.
    out = Assignment();
    out.course_id = course_id;
    out.seq = leading_int(tokens[0]);
    // Absent fields take defaults: title "作业", no due date, status "未开始". Tokens past the fourth
    // are dropped, so a title cannot contain blanks.
    out.title = tokens.size() > 1 ? tokens[1] : "作业";
    out.due_date = tokens.size() > 2 ? tokens[2] : "";
    out.status = tokens.size() > 3 ? tokens[3] : "未开始";
    return true;
}

std::string save_assignment(Database& db, Course& course, const Assignment& a) {
    Assignment rec = a;
    bool replaced = false;
    // Only the first record with the same seq is overwritten, and it keeps that record's id.
    for (const Assignment& old : db.list_assignments(course.id)) {
        if (old.seq != a.seq) continue;
        rec.id = old.id;
        db.update_assignment(rec);
        replaced = true;
        break;
    }
    if (!replaced) db.add_assignment(rec);
    // The expected count only grows, and not once it has reached kMaxHwCount: hw_count 8 and a
    // saved seq 10 set it to bounded_hw_count(10), written back to the database.
    if (a.seq > course.hw_count && course.hw_count < kMaxHwCount) {
        course.hw_count = bounded_hw_count(a.seq);
        db.update_course(course);
    }
    return "已保存作业记录：第 " + std::to_string(a.seq) + " 次 · " + a.title;
}
