/*
 * Handles the main window's commands. OnCommand first sorts out notifications from the course
 * list, search box and scope/type combos. It then lets only clicks and menu choices through,
 * filters repeats with DebounceCmd and dispatches each id to a handler. DoToolsMenu shows
 * kToolsMenu under the tools pill and reposts the picked id as WM_COMMAND, so menu entries and
 * buttons meet in the same switch. Dropped files are read by DroppedPaths and, after a yes/no
 * question, passed to StartImport for the current course. Every command is ignored while g_modal
 * is set.
 */
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "core/app.h"
#include "core/utf.h"
#include "library/import.h"
#include "shell/course_cmds.h"
#include "shell/forms.h"
#include "shell/library_cmds.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/menu.h"
#include "shell/preview.h"
#include "shell/search_page.h"
#include "shell/tasks.h"
#include "shell/tt_cmds.h"
#include "shell/tt_state.h"
#include "shell/ttwin.h"
#include "shell/ui.h"

namespace {

// Ids that may repeat at once: list notifications, week stepping, page pills.
bool debounce_exempt(int id) {
    switch (id) {
    case kIdCourseList:
    case kIdFileList:
    case kIdTtPrevWeek:
    case kIdTtNextWeek:
    case kIdTtThisWeek:
    case kIdPillFiles:
    case kIdPillHome:
        return true;
    }
    return false;
}

// Flips the timetable between day and week view. The button's label then names the view now in
// force (日视图 when day view is on), and the button is repainted so the new text shows.
void ToggleDayView() {
    ttwin::set_day_view(!ttwin::day_view());
    SetWindowTextW(g_ttButtons[4], ttwin::day_view() ? L"日视图" : L"周视图");
    InvalidateRect(g_ttButtons[4], nullptr, FALSE);
}

void ResetSearch() {
    SetWindowTextW(g_searchEdit, L"");
    DoSearch();  // an empty box: the files again, and a search still running is dropped
}

// Does nothing when no course is selected; unlike RequireCourse it shows no warning.
void OpenCourseFolder() {
    if (std::optional<Course> c = CurrentCourse()) shell_open(u16(c->root_path));
}

// Only raises the shared g_cancel flag and logs; nothing here waits for the running task to end.
void StopTask() {
    g_cancel = true;
    Log("[停止] 正在中止当前任务…");
}

void ClearTimetable() {
    // BusyGuard runs before the question, so nothing is asked while it reports true. A failed
    // clear shows the database error and leaves the timetable view as it was.
    if (BusyGuard()) return;
    if (!MsgYN(g_hwnd, L"确定清空整个课程表吗？此操作不可恢复。", kCaption, MB_ICONQUESTION)) return;
    if (!g_db.tt_clear_entries()) {
        MsgBoxModal(L"清空课程表失败：" + u16(g_db.err.str()), kCaption, MB_TOPMOST | MB_ICONERROR);
        return;
    }
    TtRefresh();
    Log("课程表已清空");
}

// The {0, {}} rows sit between groups of entries. The ids include kIdTtSettings and kIdReminders,
// so those entries reach the same OnCommand cases as the matching buttons.
const MenuItem kToolsMenu[] = {
    {kCmdPageHome, L"本日待做日程(&H)"},
    {kCmdPageFiles, L"课程资料(&F)"},
    {kCmdPageTimetable, L"课程表(&T)"},
    {0, {}},
    {kCmdNewCourse, L"新建课程(&N)…"},
    {kCmdImportFiles, L"导入文件(&I)…"},
    {kCmdImportDir, L"导入整个目录(&D)…"},
    {kCmdImportTt, L"导入 Excel 课表(&X)…"},
    {kCmdSyncCourses, L"按课表补建课程(&B)…"},
    {kIdTtSettings, L"课表设置（开学日期 / 节次）(&K)…"},
    {kCmdClearTt, L"清空课程表(&C)"},
    {kCmdExportIcs, L"导出日历（.ics）(&L)…"},
    {0, {}},
    {kCmdScan, L"扫描课程目录(&S)"},
    {kCmdIndex, L"建立全文索引(&M)"},
    {kCmdArchive, L"一键归档(&A)"},
    {kCmdDuplicates, L"重复文件查重(&U)"},
    {kCmdAssignments, L"作业清单检查(&W)"},
    {kCmdExport, L"导出材料清单(&E)"},
    {0, {}},
    {kIdReminders, L"到期提醒(&R)"},
    {kCmdSettings, L"设置(&P)…"},
    {kCmdGuide, L"使用说明(&G)"},
    {kCmdAbout, L"关于翎卷阁(&O)"},
    {0, {}},
    {kCmdExit, L"退出(&Q)"},
};

// Shown by DoGuide; its steps name kToolsMenu entries by their labels, so renaming an entry means
// renaming it here too.
const wchar_t kGuideText[] =
    L"使用步骤：\n\n1. 新建课程：选「常用工具 → 新建课程…」，填写名称、学期等信息，\n   软件会自动生成 "
    L"课件/作业/草稿/参考文献/归档 五个标准目录。\n\n2. "
    L"导入资料：选「常用工具 → 导入文件…」或「导入整个目录…」，或直接把文件拖拽到窗口里。\n   软件会按文件名和扩展名给出分类建议。\n\n3. "
    L"建立索引：选「常用工具 → 建立全文索引」，提取 PDF/Word/PPT/Excel 正文，\n   "
    L"之后就可以按正文关键词搜索（不只搜文件名）。\n\n4. "
    L"全文检索：在搜索框输入关键词（如「傅里叶 变换」），回车即可。\n   "
    L"可选择只搜当前课程或按文件类型过滤。\n\n5. 一键归档：选「常用工具 → 一键归档」，自动生成 ZIP 压缩包，\n   "
    L"并附带材料清单（Markdown/CSV/HTML）与 SHA-256 校验值。\n\n提示：右键文件列表可以修改分类、作业状态与标签。\n";

}  // namespace

// Drops a repeat of the same id within 399 ms of the last accepted one. Example: an id accepted at
// tick 1000 comes again at 1300, giving 300, so it is rejected and lastTick stays 1000; a third at
// 1400 gives 400 and passes. Unsigned DWORD subtraction keeps the gap right across GetTickCount
// wrap-around. Only the last id is remembered, so A, B, A all pass, and exempt ids return before
// touching the state.
bool DebounceCmd(int id, DWORD tick) {
    static int lastId = -1;
    static DWORD lastTick = 0;
    if (debounce_exempt(id)) return true;
    if (id == lastId && tick - lastTick <= 399) return false;
    lastId = id;
    lastTick = tick;
    return true;
}

void OnCommand(HWND hwnd, int id, int code) {
    // While a modal is open every command is ignored, so nothing can start behind a dialog.
    if (g_modal) return;
    if (id == kIdCourseList) {
        if (code != LBN_SELCHANGE) return;
        // LB_GETCURSEL yields -1 when no row is selected, and that value is stored as is.
        g_selCourse = static_cast<int>(SendMessageW(g_courseList, LB_GETCURSEL, 0, 0));
        // With the scope 当前课程 the query follows the course; otherwise the
        // box empties, so the list never shows one thing under another's query.
        bool this_course = SendMessageW(g_scopeCombo, CB_GETCURSEL, 0, 0) == 1;
        if (this_course && GetWindowTextLengthW(g_searchEdit) > 0) {
            DoSearch();
            return;
        }
        ResetSearch();
        return;
    }
    if (id == kIdSearchEdit) {
        // Only text changes of the box matter; its other notifications are dropped.
        if (code == EN_CHANGE) OnSearchTyped();
        return;
    }
    if (id == kIdScope || id == kIdType) {
        // A new scope or type applies to the query in the box.
        if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && GetWindowTextLengthW(g_searchEdit) > 0)
            OnSearchTyped();
        return;
    }
    // Buttons report presses and focus changes too; only clicks and menu
    // choices are commands, and each click of a double click is one.
    if (!ui::is_click(code)) return;
    // Debouncing comes after the click filter, so ignored notifications never count as the last
    // command.
    if (!DebounceCmd(id, GetTickCount())) return;
    switch (id) {
    case kIdSearch: DoSearch(); break;
    case kIdReset: ResetSearch(); break;
    case kIdPrevHit: StepPreview(-1); break;
    case kIdNextHit: StepPreview(1); break;
    case kCmdNewCourse: DoNewCourse(); break;
    case kCmdEditCourse: DoEditCourse(); break;
    case kCmdDeleteCourse: DoDeleteCourse(); break;
    case kCmdSettings: DoSettings(); break;
    case kCmdImportFiles: DoImportFiles(); break;
    case kCmdImportDir: DoImportDir(); break;
    case kCmdScan: StartTask(CourseTask::scan); break;
    case kCmdIndex: StartTask(CourseTask::index); break;
    case kCmdArchive: StartArchive(); break;
    case kCmdExport: DoExport(); break;
    case kCmdDuplicates: DoDuplicates(); break;
    case kCmdAssignments: DoAssignments(); break;
    case kIdReminders: DoReminders(); break;
    case kIdPillStop: StopTask(); break;
    // Pages are 0 home, 1 files and 2 timetable. The files pill switches only when another page is
    // showing, while the menu entry always calls ShowPage(1).
    case kIdPillFiles: if (g_page != 1) ShowPage(1); break;
    case kCmdPageFiles: ShowPage(1); break;
    case kCmdPageTimetable: ShowPage(2); break;
    case kIdPillHome:
    case kCmdPageHome: ShowPage(0); break;
    case kIdTtPrevWeek: ttwin::bump_week(-1); break;
    case kIdTtNextWeek: ttwin::bump_week(+1); break;
    case kIdTtThisWeek: ttwin::goto_this_week(); break;
    case kIdTtDayView: ToggleDayView(); break;
    case kIdTtJump: DoTtJumpWeek(); break;
    case kIdTtImport:
    case kIdPillImport:
    case kCmdImportTt: DoImportTimetable(); break;
    case kIdTtSettings: DoTtSettings(); break;
    case kIdTtEdit: DoTtEditSelected(); break;
    case kIdTtDelete: DoTtDeleteSelected(); break;
    case kCmdSyncCourses: DoSyncCoursesFromTt(); break;
    case kCmdExportIcs: DoTtExportIcs(); break;
    case kCmdCourseTt: DoViewCourseTt(); break;
    case kIdPillTools: DoToolsMenu(); break;
    case kCmdOpenCourseDir: OpenCourseFolder(); break;
    case kCmdClearTt: ClearTimetable(); break;
    case kCmdGuide: DoGuide(); break;
    case kCmdAbout: DoAbout(); break;
    // Posting WM_CLOSE sends the exit through the window's close handling after this handler
    // returns.
    case kCmdExit: PostMessageW(hwnd, WM_CLOSE, 0, 0); break;
    }
}

// BusyGuard keeps the menu closed while it reports true. The menu opens right-aligned at the
// pill's bottom-right corner, 4 scaled pixels lower, and track_menu gives 0 when the menu is
// dismissed. The chosen id is posted with notification code 0, like a menu choice, so it returns
// through WM_COMMAND after the menu has closed and passes the same modal and debounce checks as
// any other command.
void DoToolsMenu() {
    if (BusyGuard()) return;
    RECT pr;
    GetWindowRect(g_pillTools, &pr);
    int cmd = track_menu(build_menu(kToolsMenu), POINT{pr.right, pr.bottom + ui::scale(4)}, TPM_RIGHTALIGN);
    if (cmd > 0) PostMessageW(g_hwnd, WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
}

void RefreshAll() {
    RefreshCourseList();
    RefreshCurrentView();
}

// Switches to the files page, where the search box is used, then selects the box's whole text (0
// to -1) so that typing replaces the old query.
void FocusSearch() {
    if (g_page != 1) ShowPage(1);
    SetFocus(g_searchEdit);
    SendMessageW(g_searchEdit, EM_SETSEL, 0, -1);
}

void DoGuide() { MsgBoxModal(kGuideText, L"使用说明", MB_TOPMOST | MB_ICONINFORMATION); }

void DoAbout() {
    std::wstring text = L"翎卷阁 Quillfolio v" + u16(app_version()) + L"\n\n" +
                        L"一门课一个空间，结课时一键归档。\n\n" +
                        L"原生 Win32 界面 · SQLite（FTS5 全文索引）· zlib\n" +
                        L"支持格式：PDF、DOCX、PPTX、XLSX、TXT、Markdown、RTF 等正文级检索\n\n" +
                        L"第三方组件与许可证：\n" + L"  · SQLite (Public Domain) —— 数据存储与 FTS5 全文索引\n" +
                        L"  · zlib (zlib License) —— 归档压缩与文档流解压\n" +
                        L"  · Tesseract OCR (Apache-2.0) —— 扫描件与图片的文字识别\n" +
                        L"  · Leptonica (BSD-2-Clause) —— 扫描页图像的处理\n" +
                        L"  完整的版权声明与许可条款见程序目录中的“第三方许可.txt”。\n\n" +
                        L"数据默认保存在本地，不上传任何服务器。\n";
    MsgBoxModal(text, L"关于 翎卷阁", MB_TOPMOST | MB_ICONINFORMATION);
}

// Index 0xFFFFFFFF asks DragQueryFileW for the number of files. Each reported length excludes the
// terminator, so the buffer gets one extra slot, and the result is cut to the copied length, never
// past len. Entries with length 0 or an empty copy are skipped.
std::vector<std::wstring> DroppedPaths(HDROP drop) {
    std::vector<std::wstring> names;
    UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        UINT len = DragQueryFileW(drop, i, nullptr, 0);
        if (len == 0) continue;
        std::wstring name(static_cast<size_t>(len) + 1, L'\0');
        UINT got = DragQueryFileW(drop, i, name.data(), len + 1);
        name.resize(std::min<size_t>(got, len));
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

void OnDropFiles(HDROP drop) {
    std::vector<std::wstring> names = DroppedPaths(drop);
    // The drop handle is released right after its names are copied, before any message box, and
    // must not be used afterwards.
    DragFinish(drop);
    // An empty drop, or one made while BusyGuard reports true, ends without a message.
    if (names.empty() || BusyGuard()) return;
    std::optional<Course> c = CurrentCourse();
    if (!c) {
        Msg(g_hwnd, L"请先新建或选择一门课程，再拖入文件。", kCaption);
        return;
    }
    // If expand_import_paths yields no files the drop ends silently; otherwise the question gives
    // the number of files it returned.
    std::vector<std::wstring> files = expand_import_paths(names);
    if (files.empty()) return;
    std::wstring q = L"将导入 " + std::to_wstring(files.size()) + L" 个文件到课程「" + u16(c->name) +
                     L"」，是否继续？";
    // MsgYN returns false while another modal is open, so the import does not start then.
    if (MsgYN(g_hwnd, q, kCaption, MB_ICONQUESTION)) StartImport(files);
}
