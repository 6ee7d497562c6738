/*
 * Course commands. Each one fills FormField rows with course_fields, shows them through ShowForm,
 * turns the answers back into a CourseForm with form_values and hands that to a library call, then
 * reloads the course list and the file view. The forms are modal and the lists can change while
 * one is open. For that reason editing looks the course up again by id, and deleting checks
 * CourseBusyGuard both before and after its question.
 */
#include "shell/course_cmds.h"

#include <string>
#include <vector>

#include "core/strings.h"
#include "core/utf.h"
#include "library/course_folder.h"
#include "library/ocr_stage.h"
#include "shell/forms.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/tasks.h"

namespace {

// The row order is fixed and matches CourseForm's member order, which form_values and DoEditCourse
// rely on by position. Row 4 gets the status list and so becomes a combo box; row 5 gets a browse
// button.
std::vector<FormField> course_fields(const CourseForm& v) {
    std::vector<FormField> f(8);
    const wchar_t* labels[8] = {L"课程名称：", L"学期：",     L"任课教师：",     L"结课日期：",
                                L"课程状态：", L"资料目录：", L"预期作业次数：", L"备注："};
    const std::wstring* values[8] = {&v.name,   &v.term,   &v.teacher,  &v.end_date,
                                     &v.status, &v.folder, &v.hw_count, &v.note};
    for (int i = 0; i < 8; ++i) {
        f[i].label = labels[i];
        f[i].value = *values[i];
    }
    for (const std::string& status : course_status_list()) f[4].options.push_back(u16(status));
    f[5].browse = true;
    return f;
}

CourseForm form_values(const std::vector<FormField>& f) {
    // Positional: needs all eight rows, in course_fields' order.
    return {f[0].value, f[1].value, f[2].value, f[3].value, f[4].value, f[5].value, f[6].value, f[7].value};
}

// Selects the last row, which DoNewCourse takes to be the course just added. With no courses the
// index is -1, which clears the list's selection.
void select_last_course() {
    g_selCourse = static_cast<int>(g_courses.size()) - 1;
    SendMessageW(g_courseList, LB_SETCURSEL, g_selCourse, 0);
}

}  // namespace

void DoNewCourse() {
    // Term, status, folder and homework count are prefilled; the other fields start empty.
    Course start = new_course_start(g_db);
    CourseForm init;
    init.term = u16(start.term);
    init.status = u16(start.status);
    init.folder = default_course_root(g_db);
    init.hw_count = std::to_wstring(start.hw_count);
    std::vector<FormField> fields = course_fields(init);
    if (!ShowForm(g_hwnd, L"新建课程", fields, 520)) return;
    NewCourseResult r = new_course(g_db, form_values(fields));
    if (!r.ok) {
        // A warning result goes through Msg and an error through an error box; either way nothing
        // is refreshed.
        if (r.warning) Msg(g_hwnd, u16(r.message), kCaption);
        else MsgBoxModal(u16(r.message), kCaption, MB_TOPMOST | MB_ICONERROR);
        return;
    }
    Log(r.log);
    RefreshCourseList();
    select_last_course();
    ShowPage(1);  // the new course's files, as selecting it in the list shows them
    ShowCurrentCourseFiles();
    shell_reveal(r.folder);
}

void DoEditCourse() {
    std::optional<Course> c = RequireCourse();
    if (!c) return;
    const int64_t id = c->id;
    CourseForm init = {u16(c->name),   u16(c->term),      u16(c->teacher),
                       u16(c->end_date), u16(c->status),  u16(c->root_path),
                       std::to_wstring(c->hw_count), u16(c->note)};
    std::vector<FormField> fields = course_fields(init);
    if (!ShowForm(g_hwnd, L"编辑课程", fields, 520)) return;
    // The list may have been replaced while the form was open: the record is found again by id.
    Course course = g_db.get_course(id);
    // An id of 0 in the result is taken to mean the course no longer exists.
    if (course.id == 0) {
        MsgBoxModal(L"该课程已被删除，修改未保存。", kCaption, MB_TOPMOST | MB_ICONWARNING);
        RefreshCourseList();
        return;
    }
    const CourseForm values = form_values(fields);
    // CourseBusyGuard is consulted only when the trimmed folder differs, so a busy course blocks
    // only a folder change and other edits still go through.
    if (trim(u8(values.folder)) != course.root_path && CourseBusyGuard(course, L"更改资料目录")) return;
    Log(edit_course(g_db, course, values));
    RefreshCourseList();
    ShowCurrentCourseFiles();
}

void DoDeleteCourse() {
    std::optional<Course> c = CurrentCourse();
    if (!c) return;
    Course course = *c;
    if (CourseBusyGuard(course, L"删除")) return;
    std::wstring q = L"确定要删除课程「" + u16(course.name) +
                     L"」吗？\n\n只会删除软件中的索引与清单记录，不会删除磁盘上的资料文件。";
    if (!MsgYN(g_hwnd, q, kCaption, MB_ICONQUESTION)) return;
    // Checked again after the question, since a task may have started while the dialog was open.
    if (CourseBusyGuard(course, L"删除")) return;
    if (!g_db.delete_course(course.id)) {
        MsgBoxModal(L"删除课程失败：" + u16(g_db.err), kCaption, MB_TOPMOST | MB_ICONERROR);
        return;
    }
    Log("已删除课程记录：" + course.name);
    RefreshCourseList();  // keeps the row index: the next course, or the last
    ShowCurrentCourseFiles();
}

void DoSettings() {
    std::vector<FormField> f(4);
    f[0] = {L"课程根目录：", default_course_root(g_db), false, true, {}};
    f[1] = {L"归档输出目录：", settings_out_dir(g_db), false, true, {}};
    // A non-empty check text makes this row a check box, which is read back as 1 or 0.
    f[2] = {L"文字识别：", ocr_enabled(g_db) ? L"1" : L"0", false, false, {}, false,
            L"识别扫描件和图片中的文字（OCR）"};
    // A read-only multi-line note; its value is never saved.
    f[3] = {L"说明：",
            L"课程根目录是新建课程时默认的资料存放位置；\r\n归档输出目录用于存放一键归档生成的压缩包与材料清单。",
            true, false, {}, true};
    if (!ShowForm(g_hwnd, L"设置", f, 560)) return;
    // Only rows 0 to 2 are saved, and the two folders go in one call.
    save_folder_settings(g_db, f[0].value, f[1].value);
    set_ocr_enabled(g_db, f[2].value == L"1");
    Log("设置已保存。");
    ShowStatusNote(L"设置已保存");
}
