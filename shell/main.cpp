/*
 * Builds, runs and tears down the main window and owns the state the rest of the shell shares.
 * AppStart lets only one copy run by way of a named mutex, opens the database, recovers
 * interrupted imports, then creates the window, whose WM_CREATE handler builds every child control
 * in a fixed order before the course list is filled and its first course shown. WndProc sends each
 * message to a handler here or to the page, task, search and timetable code. Status texts are kept
 * whole in g_statusFull and shown shortened to fit each part, so every resize fits them again. A
 * minute timer catches a change of date, and a one-shot note timer returns the status bar to the
 * page's own text.
 */
#include "shell/main.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>

#include "core/app.h"
#include "core/utf.h"
#include "library/import.h"
#include "library/reminders.h"
#include "library/status_text.h"
#include "library/list_text.h"
#include "shell/forms.h"
#include "shell/home.h"
#include "shell/keys.h"
#include "shell/layout.h"
#include "shell/preview.h"
#include "shell/lists.h"
#include "shell/search_page.h"
#include "shell/tasks.h"
#include "shell/tt_cmds.h"
#include "shell/tt_state.h"
#include "shell/ttwin.h"
#include "shell/geometry.h"
#include "shell/ui.h"

// The full window title; UpdateTitle puts the running task's label in front of it while g_busy is
// set, and message boxes use the shorter kCaption.
const wchar_t kAppTitle[] = L"翎卷阁 Quillfolio —— 大学生课程作业资源整理助手";
const wchar_t kCaption[] = L"翎卷阁";

HINSTANCE g_inst = nullptr;
HWND g_hwnd = nullptr;
Database g_db;
// 0 is the page whose clicks go to HomeClick and where the home pill is hidden; 1 is the files
// page, whose status comes from g_filesStatus.
int g_page = 0;
HWND g_pillTools = nullptr, g_pillImport = nullptr, g_pillFiles = nullptr, g_pillStop = nullptr,
     g_pillHome = nullptr;
HWND g_ttView = nullptr;
// Index i matches kTtButtons[i]; OnDpiChanged refits each button with the min_w found at the same
// index.
HWND g_ttButtons[9] = {};
HWND g_lblCourse = nullptr, g_courseList = nullptr, g_searchPanel = nullptr, g_searchEdit = nullptr,
     g_scopeCombo = nullptr, g_typeCombo = nullptr;
HWND g_fileList = nullptr, g_status = nullptr;
HWND g_btnSearch = nullptr, g_btnReset = nullptr;
HFONT g_font = nullptr;
HBRUSH g_brushWindow = nullptr, g_brushCard = nullptr;
// While set, OnTimer holds back the date rollover, OnClose ignores a close during a task, and a
// lone Alt or F10 does not open the tools menu.
bool g_modal = false;
// The date seen at start or at the last rollover; OnTimer compares the current local date against
// it each minute.
int g_lastDayY = 0, g_lastDayM = 0, g_lastDayD = 0;
// Optional extra sink for Log; when set it gets each line without the newline the debugger output
// gets.
std::function<void(const std::string&)> g_logTap;

namespace {

const wchar_t kMainClass[] = L"QuillfolioMainWindow";
// Held from startup; if a mutex with this name already exists when AppStart creates it, another
// copy is running.
const wchar_t kMutexName[] = L"Quillfolio_SingleInstance_v1";
// Timer IDs share WM_TIMER with the busy and search timers, so each one is checked by its ID
// there; kNoteMs is how long a status note stays up.
constexpr UINT_PTR kDayTimer = 1;
constexpr UINT_PTR kNoteTimer = 4;
constexpr UINT kNoteMs = 8000;

// The whole texts of the status parts; the bar shows them fitted to its parts.
std::wstring g_statusFull[2];

// This process's own main window, skipped when looking for another instance.
HWND g_find_self = nullptr;

// min_w is in 96-DPI pixels and goes through ui::scale each time a button is created or refitted.
struct TtButtonSpec {
    int id;
    const wchar_t* text;
    int min_w;
    ui::BtnKind kind;
};
const TtButtonSpec kTtButtons[9] = {
    {kIdTtPrevWeek, L"‹ 上周", 66, ui::Normal}, {kIdTtNextWeek, L"下周 ›", 66, ui::Normal},
    {kIdTtThisWeek, L"本周", 58, ui::Normal},   {kIdTtJump, L"跳转…", 66, ui::Normal},
    {kIdTtDayView, L"周视图", 72, ui::Normal},  {kIdTtImport, L"导入课表", 86, ui::Primary},
    {kIdTtSettings, L"课表设置", 78, ui::Normal}, {kIdTtEdit, L"编辑", 58, ui::Normal},
    {kIdTtDelete, L"删除", 58, ui::Normal},
};

struct ColumnSpec {
    const wchar_t* name;
    int width;
};
// Widths are in 96-DPI pixels and scaled when the column is inserted; the names are also copied
// into g_colNames.
const ColumnSpec kFileColumns[7] = {{L"文件名", 215}, {L"课程", 115},    {L"分类", 86},
                                    {L"大小", 82},    {L"修改时间", 128}, {L"状态", 88},
                                    {L"摘要 / 相对路径", 300}};

const wchar_t* const kTypeItems[10] = {L"全部", L"pdf", L"docx", L"pptx", L"xlsx",
                                       L"txt",  L"md",  L"zip",  L"jpg",  L"png"};

// A child window's control ID travels in CreateWindowEx's menu parameter, so the integer is cast
// to HMENU.
HMENU menu_id(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }

// Every control starts as a 10x10 window at the origin; LayoutUI gives it its real place and size.
HWND child(const wchar_t* cls, const wchar_t* text, DWORD style, HWND parent, int id) {
    return CreateWindowExW(0, cls, text, style, 0, 0, 10, 10, parent, menu_id(id), g_inst, nullptr);
}

void set_font(HWND h, HFONT f) { SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE); }

void today(int& y, int& m, int& d) {
    SYSTEMTIME st;
    GetLocalTime(&st);
    y = st.wYear;
    m = st.wMonth;
    d = st.wDay;
}

// The stop pill alone gets a fixed scaled size and starts disabled and hidden; the home pill stays
// hidden until ShowPage leaves page 0.
void create_pills(HWND hwnd) {
    using ui::scale;
    g_pillStop = ui::create_pill(hwnd, kIdPillStop, L"停止", 16, scale(120), scale(30));
    EnableWindow(g_pillStop, FALSE);
    ShowWindow(g_pillStop, SW_HIDE);
    g_pillHome = ui::create_pill(hwnd, kIdPillHome, L"‹ 返回日程", 16, 0, 0);
    ShowWindow(g_pillHome, SW_HIDE);
    g_pillFiles = ui::create_pill(hwnd, kIdPillFiles, L"文件管理", 16, 0, 0);
    g_pillImport = ui::create_pill(hwnd, kIdPillImport, L"导入课表", 16, 0, 0);
    g_pillTools = ui::create_pill(hwnd, kIdPillTools, L"常用工具", 16, 0, 0);
}

// The buttons start hidden; the view's window class is registered before ttwin::create makes the
// view.
void create_timetable_controls(HWND hwnd) {
    for (int i = 0; i < 9; ++i) {
        const TtButtonSpec& b = kTtButtons[i];
        g_ttButtons[i] = ui::create_button(hwnd, b.id, b.text, b.kind, 0, ui::scale(b.min_w));
        ShowWindow(g_ttButtons[i], SW_HIDE);
    }
    ttwin::register_class(g_inst);
    g_ttView = ttwin::create(hwnd, kIdTtView);
}

// The edit is a child of the search panel, while the buttons and combos are children of the main
// window; the edit is subclassed with SearchEditProc. Both combos start on their first entry.
void create_search_bar(HWND hwnd) {
    ui::register_panel(g_inst);
    g_searchPanel = CreateWindowExW(0, ui::panel_class(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 10,
                                    ui::scale(32), hwnd, nullptr, g_inst, nullptr);
    g_searchEdit = child(L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, g_searchPanel,
                         kIdSearchEdit);
    set_font(g_searchEdit, g_font);
    SetWindowSubclass(g_searchEdit, SearchEditProc, 1, 0);
    SendMessageW(g_searchEdit, EM_SETCUEBANNER, TRUE,
                 reinterpret_cast<LPARAM>(L"搜索文件名或正文内容（如：傅里叶 变换）"));
    g_btnSearch = ui::create_button(hwnd, kIdSearch, L"检索", ui::Primary, 0, 0);
    g_btnReset = ui::create_button(hwnd, kIdReset, L"重置", ui::Normal, 0, 0);

    g_scopeCombo = child(L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP, hwnd,
                         kIdScope);
    for (const wchar_t* s : {L"全部课程", L"当前课程"})
        SendMessageW(g_scopeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageW(g_scopeCombo, CB_SETCURSEL, 0, 0);
    g_typeCombo = child(L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_TABSTOP, hwnd, kIdType);
    for (const wchar_t* s : kTypeItems)
        SendMessageW(g_typeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageW(g_typeCombo, CB_SETCURSEL, 0, 0);
    set_font(g_scopeCombo, g_font);
    set_font(g_typeCombo, g_font);
}

// The list is virtual (LVS_OWNERDATA) and owner-drawn with fixed rows, so it keeps only a row
// count and DrawFileRow paints every row; CLR_NONE leaves the text background to that drawing.
void create_file_list(HWND hwnd) {
    g_fileList = child(WC_LISTVIEWW, L"",
                       WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED |
                           LVS_OWNERDATA,
                       hwnd, kIdFileList);
    SendMessageW(g_fileList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
    SendMessageW(g_fileList, LVM_SETBKCOLOR, 0, ui::C.surface);
    SendMessageW(g_fileList, LVM_SETTEXTBKCOLOR, 0, CLR_NONE);
    SendMessageW(g_fileList, LVM_SETTEXTCOLOR, 0, ui::C.text);
    for (int i = 0; i < 7; ++i) {
        g_colNames[i] = kFileColumns[i].name;
        LVCOLUMNW col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        col.fmt = LVCFMT_LEFT;
        col.cx = ui::scale(kFileColumns[i].width);
        col.pszText = const_cast<wchar_t*>(kFileColumns[i].name);
        SendMessageW(g_fileList, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&col));
    }
    set_font(g_fileList, g_font);
    // The column header gets the smaller font, fetched through LVM_GETHEADER.
    set_font(reinterpret_cast<HWND>(SendMessageW(g_fileList, LVM_GETHEADER, 0, 0)), ui::f_small());
    SetWindowSubclass(g_fileList, FileListProc, 1, 0);
}

// The statistics part keeps room for its text; the message part takes the rest.
void size_status_parts(int client_w) {
    // With a 1100-pixel client at 96 DPI the message part ends at max(300, 680) = 680 and the
    // statistics part runs from there to the edge (-1); at 700 pixels it is max(300, 280) = 300.
    int parts[2] = {std::max(ui::scale(300), client_w - ui::scale(420)), -1};
    SendMessageW(g_status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
}

void show_status_part(int part) {
    RECT r = {};
    SendMessageW(g_status, SB_GETRECT, part, reinterpret_cast<LPARAM>(&r));
    // The space left for text inside the part: 28 scaled pixels are taken from part 1 for the size
    // grip, 12 from part 0.
    int room = r.right - r.left - ui::scale(part == 1 ? 28 : 12);  // the size grip sits in the last part
    HDC dc = GetDC(g_status);
    HGDIOBJ old = SelectObject(dc, g_font);
    auto width = [dc](const std::wstring& s) {
        SIZE sz = {};
        GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
        return static_cast<int>(sz.cx);
    };
    // Widths are measured in g_font selected into the bar's DC; when the part has no room yet the
    // whole text is set unshortened.
    std::wstring shown = room > 0 ? fit_with_ellipsis(g_statusFull[part], room, width) : g_statusFull[part];
    // The old font goes back into the DC before it is released.
    SelectObject(dc, old);
    ReleaseDC(g_status, dc);
    SendMessageW(g_status, SB_SETTEXTW, part, reinterpret_cast<LPARAM>(shown.c_str()));
}

void create_status_bar(HWND hwnd) {
    g_status = child(STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, hwnd, kIdStatus);
    SendMessageW(g_status, SB_SETBKCOLOR, 0, ui::C.surface);
    // Parts for an assumed 1100-pixel width until the first WM_SIZE passes the real one.
    size_status_parts(ui::scale(1100));
    set_font(g_status, g_font);
}

// Fonts are built from the window DC's DPI first, as every later control creation uses g_font or
// the other ui fonts.
void OnCreate(HWND hwnd) {
    g_hwnd = hwnd;
    HDC dc = GetDC(hwnd);
    ui::init_fonts(GetDeviceCaps(dc, LOGPIXELSY));
    ReleaseDC(hwnd, dc);
    g_font = ui::f_normal();

    create_pills(hwnd);
    create_timetable_controls(hwnd);
    g_lblCourse = child(L"STATIC", L"课程", WS_CHILD | WS_VISIBLE, hwnd, -1);
    set_font(g_lblCourse, ui::f_medium());
    g_courseList = child(L"LISTBOX", L"",
                         WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT |
                             LBS_OWNERDRAWVARIABLE | LBS_NOTIFY,
                         hwnd, kIdCourseList);
    set_font(g_courseList, ui::f_medium());
    SetWindowSubclass(g_courseList, CourseListProc, 1, 0);
    create_search_bar(hwnd);
    create_file_list(hwnd);
    CreatePreview(hwnd);
    create_status_bar(hwnd);

    DragAcceptFiles(hwnd, TRUE);
    // The launch date becomes the baseline for the minute timer's rollover check.
    today(g_lastDayY, g_lastDayM, g_lastDayD);
    SetTimer(hwnd, kDayTimer, 60000, nullptr);
    TtRefresh();
}

void OnSize(HWND hwnd, int w, int h) {
    if (g_status) {
        // The bar places itself on WM_SIZE; its parts are then split for the new width and both
        // texts fitted again, as each part's room changed.
        SendMessageW(g_status, WM_SIZE, 0, 0);
        size_status_parts(w);
        for (int part : {0, 1}) show_status_part(part);
    }
    LayoutUI(w, h);
    // FALSE because WM_ERASEBKGND is swallowed and PaintMain covers the whole client area.
    InvalidateRect(hwnd, nullptr, FALSE);
}

void OnPaint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    PaintMain(dc, rc.right, rc.bottom);
    EndPaint(hwnd, &ps);
}

// The course list asks once per row (variable height) and gets a height for the current DPI; the
// file list asks once for all its fixed rows.
LRESULT OnMeasureItem(MEASUREITEMSTRUCT* mis) {
    if (mis->CtlType == ODT_LISTBOX) mis->itemHeight = course_row_height(ui::dpi());
    else if (mis->CtlType == ODT_LISTVIEW) mis->itemHeight = ui::row_height();
    return 1;
}

// Every owner-drawn button goes to ui::draw_button; list rows go to their painter chosen by window
// handle.
LRESULT OnDrawItem(const DRAWITEMSTRUCT* dis) {
    if (dis->CtlType == ODT_BUTTON) ui::draw_button(dis->hwndItem, dis);
    else if (dis->hwndItem == g_courseList) DrawCourseRow(dis);
    else if (dis->hwndItem == g_fileList) DrawFileRow(dis);
    return 1;
}

// Static controls draw text without a background on g_brushWindow; the course label uses the main
// text color, every other static the muted one.
LRESULT OnCtlColorStatic(HDC dc, HWND ctl) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ctl == g_lblCourse ? ui::C.text : ui::C.text_muted);
    return reinterpret_cast<LRESULT>(g_brushWindow);
}

// After midnight every "today", "this week" and week count is stale: reload
// the timetable state, the view and the course subtitles. While a form is
// open the records stay put; the next tick after it closes refreshes them.
void OnTimer(HWND hwnd) {
    int y, m, d;
    today(y, m, d);
    // A modal form returns before the stored date changes, so the next tick after the form closes
    // still sees a new day and refreshes.
    if (y == g_lastDayY && m == g_lastDayM && d == g_lastDayD) return;
    if (g_modal) return;
    g_lastDayY = y;
    g_lastDayM = m;
    g_lastDayD = d;
    TtRefresh();
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Fonts, button sizes and course rows are rebuilt only for a real DPI change; the window is moved
// to the suggested rectangle and laid out again either way.
void OnDpiChanged(HWND hwnd, int new_dpi, const RECT* suggested) {
    if (new_dpi != 0 && new_dpi != ui::dpi()) {
        ui::init_fonts(new_dpi);
        g_font = ui::f_normal();
        set_font(g_courseList, ui::f_medium());
        set_font(g_lblCourse, ui::f_medium());
        for (HWND h : {g_fileList, g_searchEdit, g_scopeCombo, g_typeCombo, g_status}) set_font(h, g_font);
        set_font(reinterpret_cast<HWND>(SendMessageW(g_fileList, LVM_GETHEADER, 0, 0)), ui::f_small());
        // The buttons were sized for their text in the old fonts, the course
        // rows measured at the old DPI.
        for (int i = 0; i < 9; ++i) ui::refit_button(g_ttButtons[i], ui::scale(kTtButtons[i].min_w));
        ui::refit_button(g_btnSearch, 0);
        ui::refit_button(g_btnReset, 0);
        ui::refit_button(g_btnPrevHit, 0);
        ui::refit_button(g_btnNextHit, 0);
        // Filling the list again makes it measure each course row at the new DPI.
        RefreshCourseList();
    }
    SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOACTIVATE | SWP_NOZORDER);
    SendMessageW(g_status, WM_SIZE, 0, 0);
    RECT rc;
    GetClientRect(hwnd, &rc);
    LayoutUI(rc.right, rc.bottom);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void OnClose(HWND hwnd) {
    // During a task a close is dropped while a form is open, otherwise it needs a yes, and the
    // worker is stopped and joined before the window goes.
    if (g_busy) {
        if (g_modal) return;
        if (!MsgYN(hwnd, L"仍有任务在执行（" + g_taskLabel + L"），确定要退出吗？", kCaption, MB_ICONQUESTION))
            return;
        StopAndJoinWorker();
    }
    DestroyWindow(hwnd);
}

void OnDestroy(HWND hwnd) {
    // Both workers are stopped before the quit message so none runs on after the message loop
    // ends.
    KillTimer(hwnd, kDayTimer);
    StopAndJoinWorker();
    StopSearchWorker();
    PostQuitMessage(0);
}

// Code 1: double click, 2: right click, 5: the view moved.
void OnTtNotify(HWND hwnd, WPARAM code, LPARAM lp) {
    if (code == 5) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        // Only the header strip, HeaderH plus 4 scaled pixels tall, is repainted when the view
        // moves.
        RECT strip = {0, 0, rc.right, HeaderH(rc.right, rc.bottom) + ui::scale(4)};
        InvalidateRect(hwnd, &strip, FALSE);
        return;
    }
    // Every other code goes to the timetable page's own handler.
    OnTtViewNotify(code, lp);
}

// With no reminders the status stays as it is; otherwise part 0 shows a count text and each
// reminder gets its own log line.
void announce_reminders() {
    std::vector<Reminder> rs = collect_reminders(g_db, 7);
    if (rs.empty()) return;
    SetStatusText(0, u16(reminder_status_text(rs.size())));
    for (const Reminder& r : rs) Log(reminder_log_line(r));
}

// Resource 1 gives both icons, the small one loaded at the system's small-icon size; no background
// brush is set, as PaintMain paints the client.
bool register_main_class() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WndProc;
    wc.hInstance = g_inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(g_inst, MAKEINTRESOURCEW(1));
    wc.hIconSm = static_cast<HICON>(LoadImageW(g_inst, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.lpszClassName = kMainClass;
    return RegisterClassExW(&wc) != 0;
}

// Restores the other window if it is minimized, brings it forward and flashes it; false when no
// window of the main class is found.
bool bring_other_instance_forward() {
    HWND other = nullptr;
    EnumWindows(FindMainEnumProc, reinterpret_cast<LPARAM>(&other));
    if (!other) return false;
    if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
    SetForegroundWindow(other);
    FlashWindow(other, TRUE);
    return true;
}

}  // namespace

// Skips this process's window, compares class names case-insensitively, writes the first match
// into the HWND that lp points to and returns FALSE to stop the enumeration.
BOOL CALLBACK FindMainEnumProc(HWND hwnd, LPARAM lp) {
    if (hwnd == g_find_self) return TRUE;
    wchar_t cls[128] = {};
    GetClassNameW(hwnd, cls, 127);
    if (lstrcmpiW(cls, kMainClass) != 0) return TRUE;
    *reinterpret_cast<HWND*>(lp) = hwnd;
    return FALSE;
}

bool AppStart(HINSTANCE inst, int show, int& exit_code) {
    g_inst = inst;
    // GetLastError is read straight after CreateMutexW; a second copy raises the first one's
    // window and exits with code 0.
    CreateMutexW(nullptr, TRUE, kMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        bring_other_instance_forward();
        exit_code = 0;
        return false;
    }
    // Brushes exist before the window does, as WM_CTLCOLORSTATIC hands back g_brushWindow.
    g_brushWindow = CreateSolidBrush(ui::C.bg);
    g_brushCard = CreateSolidBrush(ui::C.surface);
    // The list view, status bar and standard control classes are registered before WM_CREATE
    // creates them.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    std::wstring path = default_db_path();
    // A database that will not open stops startup with exit code 1 after a message giving its path
    // and error.
    if (!g_db.open(path)) {
        std::wstring text = L"无法打开本地数据库：\n" + path + L"\n\n" + u16(g_db.err.str());
        MessageBoxW(nullptr, text.c_str(), kCaption, MB_ICONERROR);
        exit_code = 1;
        return false;
    }
    // Files that an import killed before recording them had copied.
    recover_imports(g_db, nullptr);
    if (!register_main_class()) {
        MessageBoxW(nullptr, L"窗口注册失败。", kCaption, MB_ICONERROR);
        exit_code = 1;
        return false;
    }
    RECT wa;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A reported DPI below 96 is taken as 96 when sizing the first window.
    LayoutBox box = main_window_box({wa.left, wa.top, wa.right - wa.left, wa.bottom - wa.top}, std::max(dpi, 96));
    HWND hwnd = CreateWindowExW(0, kMainClass, kAppTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, box.x, box.y,
                                box.w, box.h, nullptr, nullptr, inst, nullptr);
    if (!hwnd) {
        exit_code = 1;
        return false;
    }
    // Set only now, so FindMainEnumProc can tell this window from another copy's.
    g_find_self = hwnd;
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);

    Log(std::string("翎卷阁 Quillfolio v") + app_version() + " 已启动。");
    Log("数据库：" + u8(path));
    // With courses present the first one is selected in both g_selCourse and the list box before
    // its files are shown.
    RefreshCourseList();
    if (g_courses.empty()) {
        Log("提示：还没有课程，可从右上角「常用工具 → 新建课程…」开始。");
        SetStatusText(0, L"从「常用工具」开始");
    } else {
        g_selCourse = 0;
        SendMessageW(g_courseList, LB_SETCURSEL, 0, 0);
        ShowCurrentCourseFiles();
    }
    UpdateStatusStats();
    announce_reminders();
    return true;
}

// MainWindowKey sees each message first and swallows those it handles; the loop ends on WM_QUIT or
// a GetMessage error and returns the last message's wParam.
int AppLoop() {
    MSG msg = {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (MainWindowKey(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

// COM is released before the database is closed.
void AppEnd() {
    CoUninitialize();
    g_db.close();
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        OnCreate(hwnd);
        return 0;
    case WM_SIZE:
        OnSize(hwnd, LOWORD(lp), HIWORD(lp));
        return 0;
    case WM_PAINT:
        OnPaint(hwnd);
        return 0;
    case WM_PRINTCLIENT: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        PaintMain(reinterpret_cast<HDC>(wp), rc.right, rc.bottom);
        return 0;
    }
    // Claiming the erase keeps the background from flashing before PaintMain paints it.
    case WM_ERASEBKGND:
        return 1;
    case WM_GETMINMAXINFO: {
        // The smallest size the pages are laid out for, but never more than
        // the screen holds (200 % on a 1080-line screen).
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
        MONITORINFO mi = {};
        mi.cbSize = sizeof(mi);
        // Used only when the monitor's work area cannot be read: 880x560 scaled.
        RECT wa = {0, 0, ui::scale(880), ui::scale(560)};
        if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi)) wa = mi.rcWork;
        LayoutBox least = main_min_size({wa.left, wa.top, wa.right - wa.left, wa.bottom - wa.top}, ui::dpi());
        mmi->ptMinTrackSize = {least.w, least.h};
        return 0;
    }
    case WM_MEASUREITEM:
        return OnMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lp));
    case WM_DRAWITEM:
        return OnDrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lp));
    case WM_CTLCOLORSTATIC:
        return OnCtlColorStatic(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
    case WM_LBUTTONDOWN:
        // Clicks on the main window's own surface go to HomeClick only on page 0.
        if (g_page != 0) break;
        HomeClick(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
        return 0;
    case WM_TIMER:
        // A timer claimed by the search code still falls through to DefWindowProc; the busy, note
        // and day timers are handled here, and unknown IDs go on too.
        if (OnSearchTimer(wp)) break;
        if (wp == kBusyTimer) OnBusyTimer();
        else if (wp == kNoteTimer) {
            // The note timer fires once; the page's status comes back only when no task is showing
            // its own.
            KillTimer(hwnd, kNoteTimer);
            if (!g_busy) ShowPageStatus();
        }
        else if (wp == kDayTimer) OnTimer(hwnd);
        else break;
        return 0;
    case WM_DPICHANGED:
        // The new DPI is read from the high word of wParam and the suggested window rectangle from
        // lParam.
        OnDpiChanged(hwnd, HIWORD(wp), reinterpret_cast<RECT*>(lp));
        return 0;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wp));
        return 0;
    case WM_COMMAND:
        OnCommand(hwnd, LOWORD(wp), HIWORD(wp));
        return 0;
    case WM_SYSCOMMAND:
        // Alt or F10 alone: the window has no menu bar, so the tools menu stands for it.
        if ((wp & 0xFFF0) != SC_KEYMENU || lp != 0) break;
        if (!g_modal) PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kIdPillTools, BN_CLICKED), 0);
        return 0;
    case WM_NOTIFY:
        if (OnFileListNotify(reinterpret_cast<NMHDR*>(lp))) return 0;
        break;
    case WM_CLOSE:
        OnClose(hwnd);
        return 0;
    case WM_DESTROY:
        OnDestroy(hwnd);
        return 0;
    // Posted by the task and timetable code; wParam and lParam are passed on as they came.
    case kMsgRun:
        OnRunPosted(lp);
        return 0;
    case kMsgProgress:
        OnTaskProgress(wp);
        return 0;
    case kMsgTaskDone:
        OnTaskDone(wp);
        return 0;
    case kMsgTtNotify:
        OnTtNotify(hwnd, wp, lp);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Nothing happens when the page is already shown; otherwise the layout is redone, the files pill
// is highlighted on page 1 and the home pill shown on any page but 0.
void ShowPage(int page) {
    if (page == g_page) return;
    g_page = page;
    RECT rc;
    GetClientRect(g_hwnd, &rc);
    LayoutUI(rc.right, rc.bottom);
    SetWindowTextW(g_pillFiles, L"文件管理");
    ui::set_pill_variant(g_pillFiles, page == 1);
    InvalidateRect(g_pillFiles, nullptr, FALSE);
    ShowWindow(g_pillHome, page != 0 ? SW_SHOW : SW_HIDE);
    InvalidateRect(g_hwnd, nullptr, TRUE);
    // What the last page said does not belong to this one.
    KillTimer(g_hwnd, kNoteTimer);
    if (!g_busy) ShowPageStatus();
}

// Each line goes to the debugger output with a newline, then to g_logTap when one is set.
void Log(const std::string& line) {
    OutputDebugStringA((line + "\n").c_str());
    if (g_logTap) g_logTap(line);
}

void UpdateTitle() {
    std::wstring title = kAppTitle;
    if (g_busy) title = L"［" + g_taskLabel + L"…］ " + title;
    SetWindowTextW(g_hwnd, title.c_str());
}

void UpdateStatusStats() {
    if (!g_status) return;
    SetStatusText(1, u16(library_stats_text(g_db)));
}

// The search runs again only in search mode with text in the edit; otherwise the selected course's
// files are reloaded.
void RefreshCurrentView() {
    if (g_searchMode && GetWindowTextLengthW(g_searchEdit) > 0) DoSearch();
    else ShowCurrentCourseFiles();
}

// An empty result when nothing is selected (-1) or the index lies past the list; otherwise a copy
// of the course.
std::optional<Course> CurrentCourse() {
    if (g_selCourse < 0 || g_selCourse >= static_cast<int>(g_courses.size())) return std::nullopt;
    return g_courses[g_selCourse];
}

// Only parts 0 and 1 exist; the whole text is kept so that later resizes can fit it again.
void SetStatusText(int part, const std::wstring& text) {
    if (!g_status || part < 0 || part > 1) return;
    g_statusFull[part] = text;
    show_status_part(part);
}

// Each note starts the note timer again, so the last note stays up 8000 ms.
void ShowStatusNote(const std::wstring& text) {
    SetStatusText(0, text);
    if (g_hwnd) SetTimer(g_hwnd, kNoteTimer, kNoteMs, nullptr);
}

// On the files page its own status, when not empty, takes the place of the ready text.
void ShowPageStatus() {
    SetStatusText(0, g_page == 1 && !g_filesStatus.empty() ? g_filesStatus : L"就绪");
}

// Returns what the bar shows, which may be the shortened text, not g_statusFull; the buffer has
// one extra slot for the terminator and is trimmed after.
std::wstring StatusText(int part) {
    if (!g_status) return L"";
    LRESULT len = LOWORD(SendMessageW(g_status, SB_GETTEXTLENGTHW, part, 0));
    std::wstring buf(static_cast<size_t>(len) + 1, L'\0');
    SendMessageW(g_status, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(buf.data()));
    buf.resize(static_cast<size_t>(len));
    return buf;
}
