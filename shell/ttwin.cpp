#include "shell/ttwin.h"

#include <algorithm>
#include <cstdio>

#include "core/util.h"
#include "shell/main.h"
#include "shell/ui.h"
#include "timetable/dates.h"

namespace ttwin {

namespace {

std::vector<tt::Entry> g_entries;
tt::TermInfo g_term;
std::wstring g_today;
bool g_hasData = false;
int g_week = 1;
bool g_dayView = false;
int g_selDay = 0, g_selSlot = 0;
HWND g_hwnd = nullptr;
bool g_registered = false;

int weeks() { return g_term.weeks > 0 ? g_term.weeks : 20; }

std::wstring effective_monday() {
    std::wstring start = u16(trim(g_term.start));
    return tt::monday_of(start.empty() ? g_today : start);
}

int week_of_today() { return tt::week_number_of(effective_monday(), g_today, weeks()); }

std::wstring short_date(const std::wstring& date) {
    int y = 0, m = 0, d = 0;
    if (swscanf(date.c_str(), L"%d-%d-%d", &y, &m, &d) != 3) return date;
    return std::to_wstring(m) + L"/" + std::to_wstring(d);
}

void changed() {
    if (g_hwnd) {
        InvalidateRect(g_hwnd, nullptr, FALSE);
        PostMessageW(GetParent(g_hwnd), kMsgTtNotify, 5, 0);
    }
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    ui::fill(dc, rc, ui::C.surface);
    if (!g_hasData) {
        int H = rc.bottom;
        ui::draw_text(dc, L"还没有课程表", RECT{0, H / 2 - ui::scale(24), rc.right, H / 2},
                      ui::C.text_muted, ui::f_medium(), DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        ui::draw_text(dc, L"点上面的「导入课表」选择教务系统导出的 .xls / .xlsx 文件",
                      RECT{0, H / 2, rc.right, H / 2 + ui::scale(24)}, ui::C.text_faint, ui::f_small(),
                      DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        g_hwnd = hwnd;
        return 0;
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

bool register_class(HINSTANCE inst) {
    if (g_registered) return true;
    WNDCLASSW wc = {};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = Proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"QuillfolioTimetable";
    g_registered = RegisterClassW(&wc) != 0;
    return g_registered;
}

HWND create(HWND parent, int id) {
    return CreateWindowExW(0, L"QuillfolioTimetable", L"", WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0,
                           100, 100, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
                           nullptr);
}

void refresh_from(Database& db) {
    g_entries = db.tt_list_entries();
    g_term = db.tt_term();
    g_hasData = !g_entries.empty();
    g_today = u16(today_str());
    g_week = std::max(1, week_of_today());
    changed();
}

void set_day_view(bool on) {
    if (on == g_dayView) return;
    g_dayView = on;
    changed();
}

bool day_view() { return g_dayView; }

void goto_week(int week) {
    int w = std::clamp(week, 1, weeks());
    if (w == g_week) return;
    g_week = w;
    changed();
}

void bump_week(int delta) { goto_week(g_week + delta); }

void goto_this_week() { goto_week(std::max(1, week_of_today())); }

int current_week() { return g_week; }

void selected_cell(int& day, int& period) {
    day = g_selDay;
    period = g_selSlot;
}

std::wstring week_label() {
    std::wstring monday = tt::date_plus_days(effective_monday(), 7 * (g_week - 1));
    std::wstring label = L"第 " + std::to_wstring(g_week) + L" 周 · " + short_date(monday) + L" – " +
                         short_date(tt::date_plus_days(monday, 6));
    if (g_week == week_of_today()) label += L"（本周）";
    return label;
}

}  // namespace ttwin
