// Course click → list painted in the real main window under Wine: the
// program runs in this process on a library of its own, a course row is
// clicked by real mouse input (SendInput at the row), and the time runs
// until the file list has finished a paint holding that course's rows. The
// click then goes back to a course of 3 files, so every measured click
// replaces the list. The reference is the bare SELECT of the same rows in
// this process, the two sides taking turns going first.
//
// Prints ROW lines like bench_desk.
//
// Usage: wine bench_desk_win.exe [rounds]   (default 7)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/desk/desk_bench.h"
#include "shell/keys.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/ui.h"

namespace {

// The item count of the file list's last finished paint, -1 before one.
int g_painted = -1;

LRESULT CALLBACK watch_paint(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg != WM_PAINT) return DefSubclassProc(h, msg, wp, lp);
    LRESULT r = DefSubclassProc(h, msg, wp, lp);
    g_painted = static_cast<int>(SendMessageW(h, LVM_GETITEMCOUNT, 0, 0));
    return r;
}

bool pump_until(const std::function<bool()>& done, DWORD timeout_ms) {
    DWORD start = GetTickCount();
    while (!done()) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (MainWindowKey(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) break;
        if (GetTickCount() - start > timeout_ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

int course_row(const std::string& name) {
    for (size_t i = 0; i < g_courses.size(); ++i)
        if (g_courses[i].name == name) return static_cast<int>(i);
    return -1;
}

// A real left click on a course row; false when the list does not show it
// painted with `files` rows in time.
bool click_course(int row, int files) {
    RECT r;
    SendMessageW(g_courseList, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    POINT at = {r.left + (r.right - r.left) / 3, (r.top + r.bottom) / 2};
    ClientToScreen(g_courseList, &at);
    SetCursorPos(at.x, at.y);
    g_painted = -1;
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
    return pump_until([&] { return g_painted == files && g_selCourse == row; }, 120000);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int rounds = std::max(5, argc > 1 ? _wtoi(argv[1]) : 7);
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring home = std::wstring(tmp) + L"qf-bench-desk-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(home.c_str(), nullptr);
    SetEnvironmentVariableW(L"APPDATA", (home + L"\\appdata").c_str());
    {
        Database db;
        if (!db.open(default_db_path())) {
            std::fprintf(stderr, "cannot open the database: %s\n", db.err.str().c_str());
            return 1;
        }
        bench_desk::seed_course(db, "小课", 3);
        for (int n : bench_desk::kSizes) bench_desk::seed_course(db, "课程" + std::to_string(n), n);
    }
    int code = 0;
    if (!AppStart(GetModuleHandleW(nullptr), SW_SHOWNORMAL, code)) return code ? code : 1;
    SetWindowPos(g_hwnd, HWND_TOP, 0, 0, 1280, 860, 0);
    SetForegroundWindow(g_hwnd);
    ShowPage(1);
    SetWindowSubclass(g_fileList, watch_paint, 1, 0);
    pump_until([] { return false; }, 500);

    Database ref;
    ref.open(default_db_path());
    std::string sink;
    int small = course_row("小课");
    int status = 0;
    for (int n : bench_desk::kSizes) {
        int big = course_row("课程" + std::to_string(n));
        int64_t id = g_courses[static_cast<size_t>(big)].id;
        if (!click_course(big, n) || !click_course(small, 3)) {  // warm both sides
            std::fprintf(stderr, "the list of %d files was not painted\n", n);
            status = 1;
            break;
        }
        bench_desk::Pairs pairs;
        if (!pairs.run(
                rounds, [&] { return click_course(big, n); },
                [&] { return bench_desk::bare_select(ref, id, sink) == static_cast<size_t>(n); },
                [&] { click_course(small, 3); })) {
            std::fprintf(stderr, "the list of %d files was not painted\n", n);
            status = 1;
            break;
        }
        pairs.print("course click → list painted under Wine, " + std::to_string(n) + " files", n);
    }
    ref.close();
    PostMessageW(g_hwnd, WM_CLOSE, 0, 0);
    pump_until([] { return !IsWindow(g_hwnd); }, 15000);
    AppEnd();
    return status;
}
