/*
 * Paints the home page's three class cards and its month calendar, and turns clicks on the
 * chevrons or day cells into a new month or day. The chosen date lives in g_homeYear, g_homeMon
 * and g_homeDay. Each entry point calls HomeInitCalendar first, so the globals are set before they
 * are read. Painting and clicking both rebuild the layout with HomeCompute from the current client
 * size, so hit tests match what was drawn.
 */
#include "shell/home.h"

#include <algorithm>
#include <cstdio>

#include "core/calendar.h"
#include "shell/layout.h"
#include "shell/main.h"
#include "shell/tt_state.h"
#include "shell/ui.h"
#include "timetable/dates.h"

// g_homeYear 0 means not yet set; g_homeDay 0 means no day is chosen and today is shown.
int g_homeYear = 0, g_homeMon = 0, g_homeDay = 0;

namespace {

std::wstring date_text(int y, int m, int d) {
    wchar_t buf[16];
    // A zero-padded YYYY-MM-DD string, the form passed to the term-week and class lookups.
    swprintf(buf, 16, L"%04d-%02d-%02d", y, m, d);
    return buf;
}

RECT to_rect(const TtRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

void paint_cards(HDC dc, const HomeLayout& l) {
    double g = l.s.g;
    std::vector<HomeCardText> cards;
    HomeFillCards(cards, HomeSelDate());
    // 36 canvas units, at least 11 px.
    HFONT font = ui::get_font(std::max(11, static_cast<int>(36 * g + 0.5)), 600);
    int bw = std::max(1, static_cast<int>(2 * g + 0.5));
    // Paints at most three cards, fewer if HomeFillCards returned fewer.
    for (int j = 0; j < 3 && j < static_cast<int>(cards.size()); ++j) {
        const TtRect& c = l.cards[j];
        ui::round_rect(dc, to_rect(c), std::max(2, l.s.L(10)), ui::kCardOrange[j], ui::C.border, bw);
        const HomeCardText& t = cards[j];
        COLORREF colour = t.filled ? ui::C.text : ui::C.placeholder;
        int x1 = c.left + l.col1, x2 = c.left + l.col2;
        // Filled cards clip the left column's time and place to the column width less 24 units;
        // placeholder cards pass 0, as the right column always does.
        int limit = t.filled ? std::max(1, x2 - x1 - static_cast<int>(24 * g + 0.5)) : 0;
        int y1 = c.top + l.text_base1, y2 = c.top + l.text_base2;
        TextAt(dc, t.time, x1, y1, font, colour, limit);
        TextAt(dc, t.course, x2, y1, font, colour, 0);
        TextAt(dc, t.place, x1, y2, font, colour, limit);
        TextAt(dc, t.teacher, x2, y2, font, colour, 0);
    }
}

void fill_circle(HDC dc, int cx, int cy, int r, COLORREF pen_colour, COLORREF brush_colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, pen_colour);
    HBRUSH brush = CreateSolidBrush(brush_colour);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    // Ellipse's right and bottom are exclusive, so the +1 makes a circle centred on cx, cy.
    Ellipse(dc, cx - r, cy - r, cx + r + 1, cy + r + 1);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brush);
    DeleteObject(pen);
}

void paint_calendar(HDC dc, const HomeLayout& l, int title_base) {
    double g = l.s.g;
    auto r = [g](double v) { return static_cast<int>(v * g + 0.5); };
    COLORREF chevron = RGB(51, 51, 51);
    Chevron(dc, to_rect(l.prev), true, chevron);
    Chevron(dc, to_rect(l.next), false, chevron);

    SYSTEMTIME st;
    GetLocalTime(&st);
    bool selected = g_homeDay > 0;
    // Shows the chosen month, or today's month when no day is chosen.
    int year = selected ? g_homeYear : st.wYear, mon = selected ? g_homeMon : st.wMonth;
    int days = days_in_month(year, mon);
    std::wstring label = std::to_wstring(mon) + L"月";
    HFONT month_font = ui::get_font(std::max(14, r(72)), 700);
    // The month label is centred between the chevrons on the header title's baseline.
    int cx = (l.prev.right + l.next.left) / 2;
    int tw = ui::text_width(dc, label, month_font);
    TextAt(dc, label, cx - tw / 2, title_base, month_font, ui::C.text, 0);

    // A stored day is clamped to the month's length; with none chosen, today is marked.
    int sel = selected ? std::min(g_homeDay, days) : st.wDay;
    // The numeral size is 96 canvas units, but at most 70% of the cell's width and 72% of its
    // height, and not under 14 px.
    int num_px = std::max(14, std::min({r(96), static_cast<int>(0.7 * l.cell_w), static_cast<int>(0.72 * l.cell_h)}));
    HFONT num_font = ui::get_font(num_px, 700);
    bool today_month = year == st.wYear && mon == st.wMonth;
    for (int n = 1; n <= days; ++n) {
        TtRect c = home_day_cell(l, n);
        int mx = (c.left + c.right) / 2, my = (c.top + c.bottom) / 2;
        COLORREF colour = ui::C.text;
        if (n == sel) {
            // The circle's radius is half the smaller cell side less a small margin, at least 6
            // px.
            int rad = std::max(6, std::min(l.cell_w, l.cell_h) / 2 - std::max(2, r(4)));
            fill_circle(dc, mx, my, rad, ui::C.border, ui::C.border);
            colour = ui::kCardOrange[1];
        } else if (today_month && n == st.wDay) {
            colour = ui::C.accent_text;
        }
        // The text box's bottom is raised 8 units to leave room for the class dot.
        ui::draw_text(dc, std::to_wstring(n), RECT{c.left, c.top, c.right, c.bottom - r(8)}, colour, num_font,
                      DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        std::wstring date = date_text(year, mon, n);
        // Puts a dot under each day with a class; on the chosen day the dot is filled orange.
        if (home_has_class(g_ttEntries, date, HomeWeekOf(date))) {
            int dot = std::max(2, r(4));
            fill_circle(dc, mx, c.bottom - r(10), dot, ui::C.text_faint,
                        n == sel ? ui::kCardOrange[1] : ui::C.text_faint);
        }
    }
}

}  // namespace

void HomeInitCalendar() {
    // Runs once; later calls keep the month the user moved to.
    if (g_homeYear != 0) return;
    SYSTEMTIME st;
    GetLocalTime(&st);
    g_homeYear = st.wYear;
    g_homeMon = st.wMonth;
    g_homeDay = 0;
}

std::wstring HomeSelDate() {
    HomeInitCalendar();
    // Browsing always sets a day, so the fallback to today only applies before any click.
    if (g_homeDay > 0) return date_text(g_homeYear, g_homeMon, g_homeDay);
    SYSTEMTIME st;
    GetLocalTime(&st);
    return date_text(st.wYear, st.wMonth, st.wDay);
}

int HomeWeekOf(const std::wstring& date) { return tt::term_week_of(g_term, date); }

int HomeFillCards(std::vector<HomeCardText>& cards, const std::wstring& date) {
    return home_fill_cards(cards, g_ttEntries, g_ttSlots, date, HomeWeekOf(date));
}

void PaintHome(HDC dc, int w, int h) {
    HomeInitCalendar();
    HomeLayout l = HomeCompute(w, h, ui::dpi());
    paint_cards(dc, l);
    int title_base = header_text(w, h, ui::dpi()).title_base;
    paint_calendar(dc, l, title_base);
}

void HomeClick(int x, int y) {
    HomeInitCalendar();
    RECT rc;
    GetClientRect(g_hwnd, &rc);
    HomeLayout l = HomeCompute(rc.right, rc.bottom, ui::dpi());
    bool prev = l.prev.contains(x, y), next = l.next.contains(x, y);
    if (prev || next) {
        // The first chevron click starts from today's month at day 1; after it, a day is always
        // chosen.
        if (g_homeDay == 0) {
            SYSTEMTIME st;
            GetLocalTime(&st);
            g_homeYear = st.wYear;
            g_homeMon = st.wMonth;
            g_homeDay = 1;
        }
        if (prev) {
            if (g_homeMon == 1) {
                g_homeMon = 12;
                // The month still becomes December, but the year does not go below 1970.
                if (g_homeYear > 1970) --g_homeYear;
            } else {
                --g_homeMon;
            }
        } else if (g_homeMon == 12) {
            g_homeMon = 1;
            ++g_homeYear;
        } else {
            ++g_homeMon;
        }
        // E.g. 31 March moved back becomes the last day of February.
        g_homeDay = std::min(g_homeDay, days_in_month(g_homeYear, g_homeMon));
    } else {
        // Otherwise hit-tests the day cells; a click outside all of them changes nothing and skips
        // the repaint.
        int hit = 0;
        for (int n = 1; n <= days_in_month(g_homeYear, g_homeMon) && !hit; ++n)
            if (home_day_cell(l, n).contains(x, y)) hit = n;
        if (!hit) return;
        g_homeDay = hit;
    }
    // Repaints the whole client area without erasing the background.
    InvalidateRect(g_hwnd, nullptr, FALSE);
}
