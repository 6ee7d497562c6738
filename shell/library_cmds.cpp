/*
 * Runs the course library's commands. Most check that no task is busy and that a course is chosen,
 * then ask through a picker, a form or a yes/no box. Import and archive do their work in RunTask's
 * task, tagged with the course's id. Their lambdas hold copies of the course and the paths, and
 * report back through PostLog, PostProgress, PostError and PostToUi. Assignments, reminders,
 * duplicates and export work directly against g_db, and show their results in a text dialog, a
 * message box or the log.
 */
#include "shell/library_cmds.h"

#include "core/files.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/assignments.h"
#include "library/course_archive.h"
#include "library/course_folder.h"
#include "library/duplicates.h"
#include "library/import.h"
#include "library/reminders.h"
#include "shell/forms.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/tasks.h"

// The course is copied out of the optional and captured by value, so the task does not read the
// selection, which may change while it runs.
void StartImport(const std::vector<std::wstring>& files) {
    if (files.empty()) return;
    std::optional<Course> c = RequireCourse();
    if (!c) return;
    Course course = *c;
    RunTask(
        L"导入",
        [files, course]() {
            WorkerDb db(g_db);
            // The import works through a WorkerDb made from g_db, and it is handed g_cancel so it
            // can be stopped midway.
            import_files(db.get(), files, course, g_cancel, PostLog, PostProgress);
        },
        course.id);
}

void DoImportFiles() {
    if (BusyGuard()) return;
    // Unlike StartImport's own check, this one names the reason, since no course means no picker.
    if (!RequireCourse(L"请先选择一门课程，再导入资料。")) return;
    std::vector<std::wstring> files = PickFilesModal(L"选择要导入的资料文件（可多选）");
    if (!files.empty()) StartImport(files);
}

void DoImportDir() {
    if (BusyGuard()) return;
    if (!RequireCourse()) return;
    // No folder dialog is stacked on an open modal.
    if (g_modal) return;
    BeginModal();
    std::wstring folder = pick_folder(g_hwnd, L"选择要导入的文件夹（其子文件会按规则归入各分类目录）");
    EndModal();
    if (folder.empty()) return;
    // The folder is expanded into its files; when there are none, an information box says so and
    // nothing is imported.
    std::vector<std::wstring> files = expand_import_paths({folder});
    if (files.empty()) {
        MsgBoxModal(L"该文件夹中没有找到文件。", kCaption, MB_TOPMOST | MB_ICONINFORMATION);
        return;
    }
    // The question states the count, for example "共发现 12 个文件".
    std::wstring q = L"共发现 " + std::to_wstring(files.size()) + L" 个文件，将复制到课程目录并按规则分类。是否继续？";
    if (MsgYN(g_hwnd, q, kCaption, MB_ICONQUESTION)) StartImport(files);
}

void DoAssignments() {
    std::optional<Course> c = RequireCourse();
    if (!c) return;
    const int64_t id = c->id;
    // The form comes back after each save, so several items can be entered in a row. The loop ends
    // on cancel, on a course that no longer exists, or on input that does not parse.
    for (;;) {
        // Found again by id each round: the course list may be replaced while the form is open.
        Course course = g_db.get_course(id);
        if (course.id == 0) return;
        std::vector<FormField> f(2);
        f[0] = {L"作业清单：", u16(assignments_text(g_db, course)), true, false, {}};
        f[1] = {L"新增/修改：", L"", false, false, {}};
        if (!ShowForm(g_hwnd, L"作业清单与截止日期", f, 620)) return;
        course = g_db.get_course(id);
        Assignment a;
        if (course.id == 0 || !parse_assignment_input(f[1].value, id, a)) return;
        Log(save_assignment(g_db, course, a));
        RefreshCourseList();  // the expected count may have risen
    }
}

void DoReminders() {
    std::vector<Reminder> rs = collect_reminders(g_db, 14);
    ShowTextDialog(g_hwnd, L"截止提醒与缺失项", u16(reminders_text(g_db, rs, g_courses)));
}

void DoDuplicates() {
    std::optional<Course> c = CurrentCourse();
    // With no course chosen, 0 is passed and the title names all courses.
    std::vector<DuplicateGroup> groups = g_db.find_duplicates(c ? c->id : 0);
    ShowTextDialog(g_hwnd, L"重复文件检测 —— " + (c ? u16(c->name) : std::wstring(L"全部课程")),
                   u16(duplicates_text(groups)));
}

namespace {

// The one-field folder form of the archive and export commands: false when
// cancelled, else the folder as entered, trimmed.
bool ask_out_dir(const char* title, const char* label, const std::wstring& initial, std::wstring& folder) {
    std::vector<FormField> f(1);
    f[0] = {u16(label), initial, false, true, {}};
    if (!ShowForm(g_hwnd, u16(title), f, 560)) return false;
    folder = trim_w(f[0].value);
    return true;
}

}  // namespace

void StartArchive() {
    if (BusyGuard()) return;
    std::optional<Course> c = RequireCourse();
    if (!c) return;
    std::wstring folder;
    Course course = *c;
    // A folder left empty after trimming cancels quietly, where the export shows an error.
    if (!ask_out_dir(kArchiveFormTitle, kArchiveFormField, archive_out_dir(g_db, course), folder) ||
        folder.empty())
        return;
    if (!make_dirs(folder)) {
        MsgBoxModal(u16(archive_mkdir_failed_text(folder)), kCaption, MB_TOPMOST | MB_ICONERROR);
        return;
    }
    // The folder is remembered as out_dir only once it exists; the export does the same.
    g_db.set_setting("out_dir", u8(folder));
    RunTask(u16(kArchiveTaskLabel), [course, folder]() {
        ArchiveResult r = archive_course(g_db, course, folder, g_cancel, PostLog);
        // On failure the task logs the error and reports it; on success it logs a summary, then
        // hands the result to the UI thread for the question.
        if (!r.ok) {
            PostLog(archive_error_log(r.error));
            PostError(r.error);
            return;
        }
        PostLog(archive_done_log(r));
        PostToUi([r] { ShowArchiveResult(r); });
    }, course.id);
}

void ShowArchiveResult(const ArchiveResult& r) {
    ShowWhenFree([r] {
        // The icon turns to a warning when any file was skipped; Yes shows the ZIP in its folder.
        if (MsgYN(g_hwnd, u16(archive_done_text(r)), u16(kArchiveDoneCaption),
                  r.skipped.empty() ? MB_ICONINFORMATION : MB_ICONWARNING))
            shell_reveal(r.zip_path);
    });
}

void DoExport() {
    std::optional<Course> c = RequireCourse();
    if (!c) return;
    const Course course = *c;
    std::wstring folder;
    if (!ask_out_dir(kExportFormTitle, kExportFormField, export_out_dir(g_db, course), folder)) return;
    // An empty folder and one that cannot be made get the same error.
    if (folder.empty() || !make_dirs(folder)) {
        MsgBoxModal(u16(kExportBadFolder), kCaption, MB_TOPMOST | MB_ICONERROR);
        return;
    }
    g_db.set_setting("out_dir", u8(folder));
    std::wstring md, csv, html;
    std::string error;
    // Writes the markdown, CSV and HTML manifests into the folder, with md receiving the path
    // revealed at the end; on failure error holds the text that is shown.
    if (!export_manifests(g_db, course, folder, md, csv, html, error)) {
        Msg(g_hwnd, u16(error), kCaption);
        return;
    }
    Log(export_done_log(folder));
    shell_reveal(md);
}
