/*
 * Renders a course's file rows as a Markdown, CSV or HTML manifest. totals_of makes one pass over
 * the rows for total size, indexed count and per-category count and bytes; the Markdown course
 * info, category table and file tree and the HTML header all read that result. The Markdown
 * builder appends its sections in a fixed order to one string through the md_* helpers, and it
 * alone reads the database, for missing and listed assignments. Rows are written in the order
 * given, numbered from 1.
 */
#include "library/manifest.h"

#include <cstdint>
#include <map>

#include "core/app.h"
#include "core/dates.h"
#include "core/strings.h"
#include "library/assignments.h"

namespace {

const char kDash[] = "—";

// Sums of one row list; by_category gets one entry per distinct category string, the empty one
// included.
struct Totals {
    uint64_t size = 0;
    int indexed = 0;
    // Byte-wise order of the category names, as std::string compares.
    std::map<std::string, std::pair<int, uint64_t>> by_category;
};

Totals totals_of(const std::vector<FileRow>& rows) {
    Totals t;
    for (const FileRow& f : rows) {
        uint64_t size = static_cast<uint64_t>(f.size);
        t.size += size;
        if (f.indexed != 0) t.indexed++;
        // operator[] creates the entry at {0, 0} the first time a category is seen, so the
        // increments below need no lookup check.
        auto& cat = t.by_category[f.category];
        cat.first++;
        cat.second += size;
    }
    return t;
}

std::string display_path(const std::string& rel_path) {
    std::string s = rel_path;
    replace_all(s, "\\", "/");
    return s;
}

std::string short_digest(const std::string& sha) {
    // Keeps the first 16 characters of the hex digest and adds "…". An empty digest shows the dash
    // instead.
    return sha.empty() ? std::string(kDash) : sha.substr(0, 16) + "…";
}

std::string or_dash(const std::string& s) { return s.empty() ? std::string(kDash) : s; }

// Escapes the pipe so that a value cannot end a Markdown table cell early.
std::string md(std::string s) {
    replace_all(s, "|", "\\|");
    return s;
}

// A field is quoted only when it holds a comma, a double quote or LF, and inner quotes are
// doubled: a"b,c becomes "a""b,c".
std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string q = s;
    replace_all(q, "\"", "\"\"");
    return "\"" + q + "\"";
}

// The row count, then the summed size in full-width parentheses. The Markdown and the HTML both
// use it.
std::string total_text(const std::vector<FileRow>& rows, const Totals& t) {
    return std::to_string(rows.size()) + " 个（" + format_size(t.size) + "）";
}

void md_course_info(std::string& o, const Course& c, const std::vector<FileRow>& rows,
                    const Totals& t, const std::string& archive_name,
                    const std::string& archive_sha) {
    o += "## 一、课程信息\n\n| 项目 | 内容 |\n|---|---|\n";
    o += "| 课程名称 | " + md(c.name) + " |\n";
    o += "| 学期 | " + md(or_dash(c.term)) + " |\n";
    o += "| 任课教师 | " + md(or_dash(c.teacher)) + " |\n";
    o += "| 结课日期 | " + md(or_dash(c.end_date)) + " |\n";
    o += "| 课程状态 | " + md(c.status) + " |\n";
    o += "| 课程目录 | `" + md(c.root_path) + "` |\n";
    o += "| 文件总数 | " + total_text(rows, t) + " |\n";
    o += "| 已建正文索引 | " + std::to_string(t.indexed) + " 个 |\n";
    // The two archive rows depend on the name alone; the digest is written as given inside
    // backticks.
    if (!archive_name.empty()) {
        o += "| 归档压缩包 | " + md(archive_name) + " |\n";
        o += "| 压缩包 SHA-256 | `" + archive_sha + "` |\n";
    }
}

void md_files(std::string& o, const std::vector<FileRow>& rows, const Totals& t) {
    o += "\n## 二、分类统计\n\n| 分类 | 文件数 | 体积 |\n|---|---|---|\n";
    // Categories follow the map's byte order, not the rows' order.
    for (const auto& [cat, v] : t.by_category)
        o += "| " + md(cat) + " | " + std::to_string(v.first) + " | " + format_size(v.second) + " |\n";

    o += "\n## 三、材料清单\n\n| # | 分类 | 文件名 | 相对路径 | 大小 | 修改时间 | SHA-256 |\n";
    o += "|---:|---|---|---|---|---|---|\n";
    int n = 0;
    for (const FileRow& f : rows)
        o += "| " + std::to_string(++n) + " | " + f.category + " | " + f.name + " | " +
             display_path(f.rel_path) + " | " + format_size(static_cast<uint64_t>(f.size)) +
             " | " + format_time(f.mtime) + " | `" + short_digest(f.sha256) + "` |\n";

    o += "\n## 四、文件树\n\n```\n";
    // For each category in map order, all rows are scanned again. Each row therefore appears once,
    // under its own category, keeping the rows' order within it; the work grows with categories
    // times rows.
    for (const auto& entry : t.by_category) {
        o += entry.first + "/\n";
        for (const FileRow& f : rows)
            if (f.category == entry.first)
                o += "  " + display_path(f.rel_path) + "  (" +
                     format_size(static_cast<uint64_t>(f.size)) + ")\n";
    }
    o += "```\n\n";
}

void md_assignments(std::string& o, Database& db, const Course& c) {
    o += "## 五、缺失项提示\n\n";
    std::vector<int> missing = missing_assignments(db, c);
    // Three outcomes. With nothing missing and hw_count above 0, the materials are reported
    // complete. With nothing missing and hw_count 0 or less, the user is told no expected count is
    // set. Otherwise the loop below writes one warning line per missing number.
    if (missing.empty() && c.hw_count > 0)
        o += "未发现缺失项，作业材料齐全。\n";
    else if (missing.empty())
        o += "未设置预期作业次数，可在「编辑课程」中填写以启用缺失检查。\n";
    for (int k : missing) o += "- ⚠ 第 " + std::to_string(k) + " 次作业未找到对应材料\n";
    o += "\n";

    std::vector<Assignment> list = db.list_assignments(c.id);
    // Section six is left out entirely for a course with no assignments.
    if (list.empty()) return;
    o += "## 六、作业完成情况\n\n| 序号 | 标题 | 截止日期 | 状态 | 备注 |\n|---:|---|---|---|---|\n";
    for (const Assignment& a : list)
        o += "| " + std::to_string(a.seq) + " | " + a.title + " | " + or_dash(a.due_date) + " | " +
             a.status + " | " + or_dash(a.note) + " |\n";
    o += "\n";
}

void md_unindexed(std::string& o, const std::vector<FileRow>& rows) {
    std::string items;
    for (const FileRow& f : rows)
        if (f.indexed == 0 && !f.index_note.empty())
            items += "- " + display_path(f.rel_path) + "（" + f.index_note + "）\n";
    // Section seven appears only when at least one row qualified.
    if (items.empty()) return;
    o += "## 七、未能索引的文件\n\n" + items + "\n";
}

}  // namespace

std::string build_manifest_md(Database& db, const Course& course, const std::vector<FileRow>& rows,
                              const std::string& archive_name, const std::string& archive_sha,
                              const std::vector<std::string>& skipped) {
    // Totals are computed once and shared by the helpers that need them.
    Totals t = totals_of(rows);
    std::string o = "# 课程材料清单\n\n";
    o += std::string("> 由「翎卷阁 Quillfolio ") + app_version() + "」自动生成  \n";
    o += "> 生成时间：" + now_stamp() + "\n\n";
    md_course_info(o, course, rows, t, archive_name, archive_sha);
    md_files(o, rows, t);
    md_assignments(o, db, course);
    md_unindexed(o, rows);
    // Section eight appears only when `skipped` is non-empty; its lines get forward slashes like
    // the rows' paths.
    if (!skipped.empty()) {
        o += "## 八、未归档的文件\n\n";
        for (const std::string& line : skipped) o += "- " + display_path(line) + "\n";
        o += "\n";
    }
    o += "---\n\n本清单随归档包一并保存，可用于备份校验、材料上交与教学评估。\n";
    return o;
}

std::string build_manifest_csv(const Course& course, const std::vector<FileRow>& rows) {
    // The header, then one line per row. The course name repeats on each line, the size is in raw
    // bytes and the full digest is written unquoted.
    std::string o = "序号,课程,分类,文件名,相对路径,大小(字节),修改时间,SHA-256\n";
    int n = 0;
    for (const FileRow& f : rows)
        o += std::to_string(++n) + "," + csv_field(course.name) + "," + csv_field(f.category) + "," +
             csv_field(f.name) + "," + csv_field(display_path(f.rel_path)) + "," +
             std::to_string(f.size) + "," + format_time(f.mtime) + "," + f.sha256 + "\n";
    return o;
}

std::string build_manifest_html(const Course& course, const std::vector<FileRow>& rows) {
    // Every text value placed in the page goes through escape_html via h.
    auto h = escape_html;
    Totals t = totals_of(rows);
    std::string o = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n";
    o += "<title>课程材料清单 - " + h(course.name) + "</title>\n";
    o += "<style>\n"
         "body{font-family:'Microsoft YaHei','Segoe UI',sans-serif;margin:36px;color:#222;background:#fff;}\n"
         "h1{border-bottom:2px solid #2f6fed;padding-bottom:10px;color:#1a3c8f;}\n"
         "h2{margin-top:28px;color:#2f6fed;font-size:18px;}\n"
         "table{border-collapse:collapse;width:100%;font-size:13px;margin-top:10px;}\n"
         "th,td{border:1px solid #d5dbe5;padding:6px 10px;text-align:left;}\n"
         "th{background:#eef3fd;}\n"
         "tr:nth-child(even) td{background:#fafbfe;}\n"
         ".meta{color:#666;font-size:13px;}\n"
         ".warn{color:#c0392b;}\n"
         "code{background:#f4f6fa;padding:1px 5px;border-radius:3px;font-size:12px;}\n"
         "@media print{body{margin:12px;}}\n"
         "</style>\n</head>\n<body>\n";
    o += "<h1>课程材料清单</h1>\n";
    o += "<p class=\"meta\">课程：" + h(course.name) + " ｜ 学期：" + h(course.term) + " ｜ 教师：" +
         h(or_dash(course.teacher)) + " ｜ 结课日期：" + h(or_dash(course.end_date)) +
         " ｜ 状态：" + h(course.status) + "</p>\n";
    // now_stamp is read here on its own, so the HTML and the Markdown each carry their own
    // generation time.
    o += "<p class=\"meta\">文件总数：" + total_text(rows, t) + " ｜ 已建正文索引：" +
         std::to_string(t.indexed) + " 个 ｜ 生成时间：" + now_stamp() + "</p>\n";
    o += "<h2>材料清单</h2>\n<table>\n<tr><th>#</th><th>分类</th><th>文件名</th><th>相对路径</th>"
         "<th>大小</th><th>修改时间</th><th>SHA-256</th></tr>\n";
    int n = 0;
    for (const FileRow& f : rows)
        o += "<tr><td>" + std::to_string(++n) + "</td><td>" + h(f.category) + "</td><td>" + h(f.name) +
             "</td><td>" + h(display_path(f.rel_path)) + "</td><td>" +
             format_size(static_cast<uint64_t>(f.size)) + "</td><td>" + format_time(f.mtime) +
             "</td><td><code>" + h(short_digest(f.sha256)) + "</code></td></tr>\n";
    o += "</table>\n";
    o += std::string("<h2>说明</h2>\n<p class=\"meta\">本清单由「翎卷阁 Quillfolio ") + app_version() +
         "」生成，可在浏览器中直接打印为 PDF（Ctrl+P）。</p>\n";
    o += "</body>\n</html>\n";
    return o;
}
