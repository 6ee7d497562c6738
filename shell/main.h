// The main window: start-up and shut-down of the process, the window
// procedure, the command table and the state every page shares.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"

// Child control ids and menu commands.
enum : int {
    kIdCourseList = 101,
    kIdFileList = 102,
    kIdSearchEdit = 103,
    kIdSearch = 104,
    kIdReset = 105,
    kIdScope = 106,
    kIdType = 107,
    kIdStatus = 109,
    kIdReminders = 116,
    kIdTtPrevWeek = 121,
    kIdTtNextWeek = 122,
    kIdTtThisWeek = 123,
    kIdTtJump = 124,
    kIdTtDayView = 125,
    kIdTtImport = 126,
    kIdTtSettings = 127,
    kIdTtEdit = 128,
    kIdTtDelete = 129,
    kIdTtView = 130,
    kIdPillStop = 131,
    kIdPillFiles = 132,
    kIdPillImport = 133,
    kIdPillTools = 134,
    kIdPillHome = 135,
    kIdPrevHit = 136,
    kIdNextHit = 137,
    kCmdNewCourse = 400,
    kCmdEditCourse = 401,
    kCmdDeleteCourse = 402,
    kCmdOpenCourseDir = 403,
    kCmdExit = 404,
    kCmdImportFiles = 405,
    kCmdImportDir = 406,
    kCmdScan = 407,
    kCmdIndex = 408,
    kCmdArchive = 411,
    kCmdExport = 412,
    kCmdDuplicates = 413,
    kCmdAssignments = 414,
    kCmdSettings = 416,
    kCmdPageHome = 417,
    kCmdPageFiles = 418,
    kCmdPageTimetable = 419,
    kCmdImportTt = 420,
    kCmdClearTt = 421,
    kCmdSyncCourses = 422,
    kCmdCourseTt = 423,
    kCmdGuide = 424,
    kCmdAbout = 425,
    kCmdExportIcs = 426,
};

// Messages to the main window. kMsgRun carries a heap std::function<void()>
// that the window runs and frees (PostToUi).
enum : UINT {
    kMsgRun = WM_APP + 1,
    kMsgProgress = WM_APP + 2,
    kMsgTaskDone = WM_APP + 3,
    kMsgTtNotify = WM_APP + 20,
};

extern const wchar_t kAppTitle[];
extern const wchar_t kCaption[];

extern HINSTANCE g_inst;
extern HWND g_hwnd;
extern Database g_db;
extern int g_page;
extern HWND g_pillTools, g_pillImport, g_pillFiles, g_pillStop, g_pillHome;
extern HWND g_ttView;
extern HWND g_ttButtons[9];
extern HWND g_lblCourse, g_courseList, g_searchPanel, g_searchEdit, g_scopeCombo, g_typeCombo;
extern HWND g_fileList, g_status;
extern HWND g_btnSearch, g_btnReset;
extern HFONT g_font;
extern HBRUSH g_brushWindow, g_brushCard;
extern bool g_modal;
extern int g_lastDayY, g_lastDayM, g_lastDayD;

// Watches the log as well as the debug stream (the UI tests read it).
extern std::function<void(const std::string&)> g_logTap;

// The start-up sequence up to the message loop. False when the process
// should end at once with exit_code (a second instance, no database...).
bool AppStart(HINSTANCE inst, int show, int& exit_code);
// The message loop; returns the exit code of WM_QUIT.
int AppLoop();
// After the loop: COM and the database are closed.
void AppEnd();

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL CALLBACK FindMainEnumProc(HWND hwnd, LPARAM lp);

void ShowPage(int page);
void Log(const std::string& line);
void UpdateTitle();
void UpdateStatusStats();
void RefreshCurrentView();
// A copy of the selected course, never a pointer into g_courses, which a
// refresh may replace while a modal loop runs.
std::optional<Course> CurrentCourse();
// Sets a part of the status bar; a text wider than the part ends in "…".
void SetStatusText(int part, const std::wstring& text);
// A result (import, index, archive, settings…) that stays in the status bar
// for a while, then gives way to the page's own status.
void ShowStatusNote(const std::wstring& text);
// The shown page's own status: the list's summary on the files page, else "就绪".
void ShowPageStatus();
std::wstring StatusText(int part);

// Command handling (commands.cpp).
bool DebounceCmd(int id, DWORD tick);
void OnCommand(HWND hwnd, int id, int code);
void DoToolsMenu();
// F5: the course list, its badges and the shown list read again.
void RefreshAll();
// Ctrl+F and Ctrl+E: the files page with the search box focused, its text selected.
void FocusSearch();
void DoGuide();
void DoAbout();
// Every path of a drop, each read at its full length.
std::vector<std::wstring> DroppedPaths(HDROP drop);
void OnDropFiles(HDROP drop);
