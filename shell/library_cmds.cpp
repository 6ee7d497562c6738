#include "shell/library_cmds.h"

#include "core/util.h"
#include "library/import.h"
#include "shell/forms.h"
#include "shell/main.h"
#include "shell/tasks.h"

void StartImport(const std::vector<std::wstring>& files) {
    if (files.empty()) return;
    Course* c = CurrentCourse();
    if (!c) {
        Msg(g_hwnd, L"请先选择一门课程。", kCaption);
        return;
    }
    Course course = *c;
    RunTask(L"导入", [files, course]() {
        import_files(g_db, files, course, g_cancel, PostLog, PostProgress);
    });
}

void DoImportFiles() {
    if (BusyGuard()) return;
    if (!CurrentCourse()) {
        Msg(g_hwnd, L"请先选择一门课程，再导入资料。", kCaption);
        return;
    }
    std::vector<std::wstring> files = PickFilesModal(L"选择要导入的资料文件（可多选）");
    if (!files.empty()) StartImport(files);
}

void DoImportDir() {
    if (BusyGuard()) return;
    if (!CurrentCourse()) {
        Msg(g_hwnd, L"请先选择一门课程。", kCaption);
        return;
    }
    if (g_modal) return;
    BeginModal();
    std::wstring folder = pick_folder(g_hwnd, L"选择要导入的文件夹（其子文件会按规则归入各分类目录）");
    EndModal();
    if (folder.empty()) return;
    std::vector<std::wstring> files;
    list_files_recursive(folder, files, 32);
    if (files.empty()) {
        MsgBoxModal(L"该文件夹中没有找到文件。", kCaption, MB_TOPMOST | MB_ICONINFORMATION);
        return;
    }
    std::wstring q = L"共发现 " + std::to_wstring(files.size()) + L" 个文件，将复制到课程目录并按规则分类。是否继续？";
    if (MsgYN(g_hwnd, q, kCaption, MB_ICONQUESTION)) StartImport(files);
}
