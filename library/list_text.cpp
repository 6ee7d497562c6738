/*
 * Builds the display and log texts of the course list, the search page and the file menu from
 * plain values. Each function stands alone and keeps no state, so they can be called in any order
 * and from any thread.
 */
#include "library/list_text.h"

#include <algorithm>

#include "core/strings.h"

// The subtitle is built in steps. The term comes first, and the teacher is added after " · " only
// when a term precedes it. An empty result falls back to the status, then to "未设置". Example: empty
// term, a teacher, a timetable, total 3 and this_week 0 gives the teacher, then " ｜ 本周无课".
std::string course_subtitle(const Course& c, bool has_timetable, tt::MeetingCount meetings) {
    std::string sub = c.term;
    if (!c.teacher.empty()) sub += (sub.empty() ? "" : " · ") + c.teacher;
    if (sub.empty()) sub = c.status.empty() ? "未设置" : c.status;
    if (!has_timetable) return sub;
    const uint32_t total = meetings.total, this_week = meetings.this_week;
    // Total is checked before this_week, so a course with no meetings at all reads "未排课" rather
    // than "本周无课".
    if (total == 0) return sub + " ｜ 未排课";
    if (this_week == 0) return sub + " ｜ 本周无课";
    return sub + " ｜ 本周 " + std::to_string(this_week) + " 节";
}

std::string search_type_filter(const std::string& typed) {
    std::string t = trim(typed);
    // Only the trimmed text "全部" is mapped to no filter by name; an empty or all-blank input trims
    // to "" and stays "" after lower_ascii.
    if (t == "全部") return "";
    return lower_ascii(t);
}

std::string search_status_text(const std::string& query, size_t hits, const std::string& note) {
    std::string text = "检索「" + query + "」：命中 " + std::to_string(hits) + " 个文件";
    return note.empty() ? text : text + "（" + note + "）";
}

std::string search_log_line(const std::string& query, size_t hits, const std::string& type) {
    std::string line = "检索「" + query + "」命中 " + std::to_string(hits) + " 个文件";
    if (!type.empty()) line += "（类型：" + type + "）";
    return line;
}

std::string search_empty_text(const std::string& query) { return "没有找到包含「" + query + "」的文件"; }

std::string search_empty_hint(bool one_course, const std::string& note) {
    if (one_course) return "只搜了当前课程 —— 单击这里搜索全部课程";
    return note.empty() ? "换个关键词试试；正文要先「常用工具 → 建立全文索引」才能搜到" : note;
}

std::vector<int> parse_column_widths(const std::string& text, size_t n) {
    std::vector<int> out(n, 0);
    std::vector<std::string> parts = split(text, ',');
    for (size_t i = 0; i < n && i < parts.size(); ++i) {
        const std::string p = trim(parts[i]);
        // Empty, non-digit and longer-than-four-digit parts are rejected before stoi, so stoi
        // never throws or overflows. "-5", "x" or "12345" leave the column at 0.
        if (p.empty() || p.size() > 4 || p.find_first_not_of("0123456789") != std::string::npos) continue;
        int w = std::stoi(p);
        // 0 and 2001…9999 fall outside the range and stay 0. Example: "120, x,3000" with n=3 gives
        // {120,0,0}. Parts beyond n are ignored and missing ones stay 0.
        if (w >= 1 && w <= 2000) out[i] = w;
    }
    return out;
}

std::string format_column_widths(const std::vector<int>& widths) {
    std::string out;
    // The comma goes before every number but the first; an empty vector gives "".
    for (size_t i = 0; i < widths.size(); ++i) out += (i ? "," : "") + std::to_string(widths[i]);
    return out;
}

const std::vector<std::string>& file_status_list() {
    static const std::vector<std::string> kStatuses = {"未开始", "进行中", "已提交", "已批改"};
    return kStatuses;
}

std::string category_log_line(const std::string& file_name, const std::string& category) {
    return "已将「" + file_name + "」归类为：" + category;
}

std::string copied_path_log_line(const std::string& path) { return "已复制路径：" + path; }

std::string one_line(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}
