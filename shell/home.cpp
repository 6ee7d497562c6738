#include "shell/home.h"

#include <cstdio>

#include "shell/tt_state.h"
#include "timetable/dates.h"

int g_homeYear = 0, g_homeMon = 0, g_homeDay = 0;

namespace {

std::wstring date_text(int y, int m, int d) {
    wchar_t buf[16];
    swprintf(buf, 16, L"%04d-%02d-%02d", y, m, d);
    return buf;
}

}  // namespace

void HomeInitCalendar() {
    if (g_homeYear != 0) return;
    SYSTEMTIME st;
    GetLocalTime(&st);
    g_homeYear = st.wYear;
    g_homeMon = st.wMonth;
    g_homeDay = 0;
}

std::wstring HomeSelDate() {
    HomeInitCalendar();
    if (g_homeDay > 0) return date_text(g_homeYear, g_homeMon, g_homeDay);
    SYSTEMTIME st;
    GetLocalTime(&st);
    return date_text(st.wYear, st.wMonth, st.wDay);
}

int HomeWeekOf(const std::wstring& date) {
    std::wstring start = TermStartDate();
    if (start.empty()) return 1;
    int weeks = g_term.weeks > 0 ? g_term.weeks : 20;
    int w = tt::week_number_of(tt::monday_of(start), date, weeks);
    return w < 1 ? 1 : w;
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int d = kDays[(month + 11) % 12];
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && leap) d = 29;
    return d;
}

void PaintHome(HDC, int, int) {}

void HomeClick(int, int) {}
