/*
 * Works out course and archive folders from the "root_dir" and "out_dir" settings with their
 * fallbacks, makes a course name into a folder leaf Windows accepts, and creates a course's folder
 * with its category sub-folders before adding the record. A new course goes through
 * apply_course_form, then add_course_with_folder (course_folder_name, unique_course_folder,
 * make_dirs), and only after success stores its term as "last_term". Editing a course only
 * rewrites the record and never touches the disk.
 */
#include "library/course_folder.h"

#include "core/files.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/categories.h"
#include "library/text_input.h"

namespace {

const wchar_t* const kArchiveFolder = L"归档";

// Control characters below 0x20 and the nine reserved characters are refused.
bool forbidden_in_name(wchar_t ch) {
    if (ch < 0x20) return true;
    switch (ch) {
    case L'<': case L'>': case L':': case L'"': case L'/': case L'\\': case L'|': case L'?':
    case L'*':
        return true;
    default:
        return false;
    }
}

// Only ASCII letters are folded, so device-name matching ignores case just for those.
wchar_t upper_ascii(wchar_t ch) { return (ch >= L'a' && ch <= L'z') ? ch - L'a' + L'A' : ch; }

// CON, PRN, AUX, NUL, COM1–9 and LPT1–9 (also with ¹ ² ³): Windows opens the
// device instead of a folder of that name, whatever extension follows.
bool is_device_name(std::wstring stem) {
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (wchar_t& ch : stem) ch = upper_ascii(ch);
    if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL") return true;
    // Example: "com1 " loses the space and becomes "COM1", head "COM" with digit '1' gives true;
    // "COM10" has five characters and is not a device name.
    if (stem.size() != 4) return false;
    std::wstring head = stem.substr(0, 3);
    wchar_t d = stem[3];
    bool digit = (d >= L'1' && d <= L'9') || d == 0xB9 || d == 0xB2 || d == 0xB3;
    return digit && (head == L"COM" || head == L"LPT");
}

}  // namespace

std::wstring default_course_root(Database& db) {
    std::string root = db.get_setting("root_dir", "");
    if (root.empty()) return path_join(default_app_dir(), L"Courses");
    return u16(root);
}

std::wstring settings_out_dir(Database& db) {
    std::string out = db.get_setting("out_dir", "");
    if (out.empty()) return path_join(default_course_root(db), kArchiveFolder);
    return u16(out);
}

std::wstring archive_out_dir(Database& db, const Course& course) {
    std::string out = db.get_setting("out_dir", "");
    // An "out_dir" naming a missing folder falls back to the course folder here, while
    // export_out_dir below takes it as it stands.
    if (!out.empty() && dir_exists(u16(out))) return u16(out);
    return path_join(u16(course.root_path), kArchiveFolder);
}

std::wstring export_out_dir(Database& db, const Course& course) {
    std::string out = db.get_setting("out_dir", "");
    if (!out.empty()) return u16(out);
    return path_join(u16(course.root_path), kArchiveFolder);
}

void save_folder_settings(Database& db, const std::wstring& root_dir, const std::wstring& out_dir) {
    db.set_setting("root_dir", trim(u8(root_dir)));
    db.set_setting("out_dir", trim(u8(out_dir)));
}

std::wstring course_folder_name(const std::string& course_name) {
    std::wstring name = u16(course_name);
    for (wchar_t& ch : name)
        if (forbidden_in_name(ch)) ch = L'_';
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    if (name.empty()) return L"_";
    // With no dot, find gives npos and substr takes the whole name as the stem.
    size_t dot = name.find(L'.');
    std::wstring stem = name.substr(0, dot);
    // The '_' goes right after the stem, before any extension: "CON.txt" becomes "CON_.txt".
    if (is_device_name(stem)) name.insert(stem.size(), L"_");
    return name;
}

std::wstring unique_course_folder(const std::wstring& parent, const std::wstring& leaf) {
    std::wstring folder = path_join(parent, leaf);
    std::wstring candidate = folder;
    // The search stops at 99, so when "Math" through "Math(99)" all exist, "Math(99)" is returned.
    for (int n = 2; n < 100 && dir_exists(candidate); ++n)
        candidate = folder + L"(" + std::to_wstring(n) + L")";
    return candidate;
}

CourseCreate add_course_with_folder(Database& db, Course& c, const std::wstring& parent,
                                    std::wstring& folder) {
    std::wstring base = parent.empty() ? default_course_root(db) : parent;
    folder = unique_course_folder(base, course_folder_name(c.name));
    // folder already holds the path, so the failure message can name it; nothing is added to the
    // database.
    if (!make_dirs(folder)) return CourseCreate::folder_failed;
    // A category sub-folder that cannot be made does not stop the course from being created.
    for (const std::string& cat : category_list()) make_dirs(path_join(folder, u16(cat)));
    c.root_path = u8(folder);
    if (!db.add_course(c)) return CourseCreate::db_failed;
    return CourseCreate::ok;
}

const std::vector<std::string>& course_status_list() {
    static const std::vector<std::string> kStatuses = {"进行中", "已结课", "已归档"};
    return kStatuses;
}

Course new_course_start(Database& db) {
    Course c;
    // "2026-秋" is used only while no term has been stored.
    c.term = db.get_setting("last_term", "2026-秋");
    c.status = course_status_list().front();
    return c;
}

void apply_course_form(Course& c, const CourseForm& form) {
    c.name = trim(u8(form.name));
    c.term = trim(u8(form.term));
    c.teacher = trim(u8(form.teacher));
    c.end_date = trim(u8(form.end_date));
    c.status = trim(u8(form.status));
    c.root_path = trim(u8(form.folder));
    c.hw_count = bounded_hw_count(leading_int(u8(form.hw_count)));
    c.note = trim(u8(form.note));
}

NewCourseResult new_course(Database& db, const CourseForm& form) {
    NewCourseResult r;
    Course c;
    apply_course_form(c, form);
    if (c.name.empty()) {
        r.warning = true;
        r.message = "课程名称不能为空。";
        return r;
    }
    // A blank status from the form gets the first status, as a new course would.
    if (c.status.empty()) c.status = course_status_list().front();
    // The typed folder is the parent the course folder goes under; left blank, the default course
    // root is used.
    std::wstring parent = trim_w(form.folder);
    switch (add_course_with_folder(db, c, parent, r.folder)) {
    case CourseCreate::folder_failed:
        r.message = "无法创建课程目录：\n" + u8(r.folder);
        return r;
    case CourseCreate::db_failed:
        r.message = "创建课程失败：" + db.err;
        return r;
    case CourseCreate::ok:
        break;
    }
    db.set_setting("last_term", c.term);
    r.ok = true;
    r.log = "已创建课程：" + c.name + "（" + c.root_path + "）";
    r.course = c;
    return r;
}

std::string edit_course(Database& db, Course& c, const CourseForm& form) {
    apply_course_form(c, form);
    // c already holds the form's values when the update fails.
    if (!db.update_course(c)) return "[错误] 更新课程失败：" + db.err;
    return "已更新课程信息：" + c.name;
}
