/*
 * Draws the timetable as a self-painted child window and turns mouse input into selections and
 * notifications for its parent. The data it shows (periods, entries, term) and the view state
 * (week, day, selected and hovered cell, highlight) live in the file-scope variables below.
 * refresh_from loads them, and the exported setters change them, each ending in changed() to
 * repaint and tell the parent. Painting runs Proc → paint → paint_to, which draws the header, then
 * for each period the row label and its cells with entry cards, and finally dividers or the
 * day-view arrows. Layout and hit-testing both come from tt_grid for the current client size, so a
 * click maps to the cell drawn under it.
 */
#include "shell/ttwin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/calendar.h"
#include "core/dates.h"
#include "core/strings.h"
#include "core/utf.h"
#include "shell/main.h"
#include "shell/tasks.h"
#include "shell/tt_geometry.h"
#include "shell/ui.h"
#include "timetable/dates.h"
#include "timetable/weeks.h"

namespace ttwin {

namespace {


// Copies of the stored periods, entries and term, each replaced whole by refresh_from; the size of
// g_slots also sets how many period rows the grid has.
std::vector<tt::TimeSlot> g_slots;
std::vector<tt::Entry> g_entries;
tt::TermInfo g_term;
// Today's date as text, set only in refresh_from, so a window left open past midnight keeps the
// old day until the next refresh.
std::wstring g_today;
// Name set by set_highlight; cards whose name matches it get an extra frame.
std::wstring g_highlight;
bool g_hasData = false;
int g_week = 1;
int g_day = 1;
bool g_dayView = false;
// Selected and hovered cells as day/period pairs; day 0 means none, which is also what tt_hit_test
// gives for a point outside every cell.
int g_selDay = 0, g_selSlot = 0;
int g_hotDay = 0, g_hotSlot = 0;
// True while a TME_LEAVE request is pending, so on_mouse_move asks for one only once each time the
// pointer enters.
bool g_tracking = false;
// Set on WM_CREATE; until then changed() and set_highlight skip repainting and notifying.
HWND g_hwnd = nullptr;
bool g_registered = false;

// Falls back to 20 weeks when the term gives no count or a non-positive one.
int weeks() { return g_term.weeks > 0 ? g_term.weeks : 20; }

// Week 1's Monday comes from the trimmed term start, or from today when the term has no start,
// which makes the current week week 1.
std::wstring effective_monday() {
    std::wstring start = u16(trim(g_term.start));
    return tt::monday_of(start.empty() ? g_today : start);
}

int week_of_today() { return tt::week_number_of(effective_monday(), g_today, weeks()); }

// d + 7*g_week - 8 equals 7*(g_week-1) + (d-1) days after week 1's Monday: week 3, day 2 gives 15.
std::wstring date_of_day(int d) { return tt::date_plus_days(effective_monday(), d + 7 * g_week - 8); }

// Turns a year-month-day string into month/day without leading zeros, because the parts are read
// as integers ("09" becomes 9); text that does not parse as three numbers comes back unchanged.
std::wstring short_date(const std::wstring& date) {
    int y = 0, m = 0, d = 0;
    if (swscanf(date.c_str(), L"%d-%d-%d", &y, &m, &d) != 3) return date;
    return std::to_wstring(m) + L"/" + std::to_wstring(d);
}

// Repaints and posts code 5 to the parent so it can update whatever depends on week, day or view;
// does nothing before the window exists.
void changed() {
    if (g_hwnd) {
        InvalidateRect(g_hwnd, nullptr, FALSE);
        PostMessageW(GetParent(g_hwnd), kMsgTtNotify, 5, 0);
    }
}

// Puts the day in the low word and the period in the high word of lParam; callers pass code 1 for
// a double-click and 2 for a right-click.
void notify_cell(WPARAM code, const TtCell& c) {
    PostMessageW(GetParent(g_hwnd), kMsgTtNotify, code, MAKELPARAM(c.day, c.period));
}

// Rebuilt from the client size on every paint and mouse event, so layout and hit-testing agree on
// the current size, DPI, period count and view.
TtGrid grid_of(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return tt_grid(rc.right, rc.bottom, static_cast<int>(g_slots.size()), ui::dpi(), g_dayView);
}

// Caps the size at the band height less scale(1) but never below scale(8), and that floor wins in
// a very low band: a band 12 units high turns a wanted 14 into 11.
HFONT fit_font(int top, int bottom, int size, int weight) {
    if (size > bottom - top - ui::scale(1)) size = bottom - top - ui::scale(1);
    if (size < ui::scale(8)) size = ui::scale(8);
    return ui::get_font(size, weight);
}

// Solid triangle with its tip at x∓h/2 and its base at x±h/2 spanning y-h to y+h; left=true points
// it left, and h below 2 draws nothing.
void draw_triangle(HDC dc, int x, int y, int h, bool left, COLORREF colour) {
    if (h < 2) return;
    POINT pts[3];
    if (left) {
        pts[0] = {x - h / 2, y};
        pts[1] = {x + h / 2, y - h};
        pts[2] = {x + h / 2, y + h};
    } else {
        pts[0] = {x + h / 2, y};
        pts[1] = {x - h / 2, y - h};
        pts[2] = {x - h / 2, y + h};
    }
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ old_brush = SelectObject(dc, brush);
    Polygon(dc, pts, 3);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brush);
}

// Matches when either string contains the other, so a short search term finds longer names and a
// full name finds a shorter one; an empty highlight matches nothing, but an entry with an empty
// name matches any highlight because an empty string is found at position 0.
bool highlighted(const tt::Entry& e) {
    if (g_highlight.empty()) return false;
    std::wstring name = u16(e.name);
    return name.find(g_highlight) != std::wstring::npos || g_highlight.find(name) != std::wstring::npos;
}

void draw_entry_card(HDC dc, const RECT& r, const tt::Entry& e, bool selected, bool hl) {
    using ui::scale;
    // Cards lower than one small line plus two normal insets keep a 1-pixel inset so the text
    // still has room.
    int inset = (r.bottom - r.top) < scale(10) + 2 * scale(4) ? 1 : scale(4);
    RECT c = {r.left + inset, r.top + inset, r.right - inset, r.bottom - inset};
    // A cell too small for the inset draws no card.
    if (c.right <= c.left || c.bottom <= c.top) return;
    int cw = c.right - c.left, ch = c.bottom - c.top;
    ui::round_rect(dc, c, scale(5), ui::C.pressed, CLR_NONE, 0);
    // Accent strip on the left edge, at most a third of the card width and never under 1 pixel.
    ui::fill(dc, RECT{c.left, c.top + scale(2), c.left + std::max(1, std::min(scale(3), cw / 3)), c.bottom - scale(2)},
             ui::C.accent);
    RECT frame = {c.left, c.top, c.right - 1, c.bottom - 1};
    if (selected) ui::round_rect(dc, frame, scale(4), CLR_NONE, ui::C.accent, scale(2));
    // The highlight frame is drawn after the selection frame, thicker and in text colour, so both
    // can show on one card.
    if (hl) ui::round_rect(dc, frame, scale(4), CLR_NONE, ui::C.text, std::max(scale(2), scale(5) / 2));

    std::wstring first = u16(e.name);
    if (!e.note.empty()) first += L" " + u16(e.note);
    // Teacher and place are joined by a middle dot only when both are present.
    std::wstring second = u16(e.teacher);
    if (!e.teacher.empty() && !e.place.empty()) second += L"·";
    second += u16(e.place);

    // Text starts past the accent strip; in a very narrow card it uses the whole card width
    // instead.
    int x = c.left + scale(7), width = c.right - x - scale(1);
    if (width <= scale(4)) {
        x = c.left + 1;
        width = cw - 2;
    }
    if (width < 1) return;
    // The name and the teacher and room wrap onto as many lines as the card
    // holds, the name first; the font shrinks only in a very low card.
    int want = second.empty() ? 1 : 2;
    // The first font guess gives each wanted line an equal share of the card height; the real line
    // height of that font then sets how many rows fit.
    int lh = std::max(1, ch / want);
    HFONT font = fit_font(c.top, c.top + lh, std::min(scale(14), lh - scale(2)), 600);
    int line = std::max(1, ui::line_height(dc, font));
    int rows = std::max(1, ch / line);
    // The name leaves one row free when there is a second line, and the second line gets the rows
    // the name did not use: a card 60 high with 20-pixel lines has 3 rows, so the name takes up to
    // 2, and if it needs only 1 the teacher and place may take 2.
    std::vector<std::wstring> a = ui::wrap_lines(dc, first, font, width, second.empty() ? rows : std::max(1, rows - 1));
    std::vector<std::wstring> b;
    if (!second.empty() && rows > static_cast<int>(a.size()))
        b = ui::wrap_lines(dc, second, font, width, rows - static_cast<int>(a.size()));
    int total = static_cast<int>(a.size() + b.size());
    // The lines are centred vertically as a block; a block taller than the card starts at its top.
    int y = c.top + std::max(0, (ch - total * line) / 2);
    const UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX;
    for (const std::wstring& t : a) {
        ui::draw_text(dc, t, RECT{x, y, x + width, y + line}, ui::C.text, font, fmt);
        y += line;
    }
    for (const std::wstring& t : b) {
        ui::draw_text(dc, t, RECT{x, y, x + width, y + line}, ui::C.text_muted, font, fmt);
        y += line;
    }
}

// Writes a layout line to the app log only when the QF_TTGEOM environment variable is set, only
// when size, week or view changed since the last line, and at most 40 times per run.
void debug_line(const TtGrid& g) {
    static int lastW = -1, lastH = -1, lastWeek = -1, lastDay = -1;
    static int dumped = 0;
    if (!_wgetenv(L"QF_TTGEOM")) return;
    if (g.W == lastW && g.H == lastH && g_week == lastWeek && static_cast<int>(g_dayView) == lastDay) return;
    if (dumped >= 40) return;
    lastW = g.W;
    lastH = g.H;
    lastWeek = g_week;
    lastDay = g_dayView;
    ++dumped;
    char buf[160];
    snprintf(buf, sizeof buf, "[ttgeom] client=%dx%d lw=%d hh=%d nslot=%d rh=%d day=%d week=%d", g.W, g.H, g.lw,
             g.hh, g.n, g.R / g.n, g_dayView ? 1 : 0, g_week);
    PostLog(buf);
}

void paint_header(HDC dc, const TtGrid& g, int today, bool this_week) {
    using ui::scale;
    std::wstring week_text = L"第 " + std::to_wstring(g_week) + L" 周";
    // Day view gets one centred header line with week, weekday name and date, marked when that
    // date is today.
    if (g.day_view) {
        ui::fill(dc, RECT{0, 0, g.W, g.hh}, ui::C.bg);
        std::wstring date = date_of_day(g_day);
        std::wstring text = week_text + L" · " + day_name(g_day, DayForm::common) + L" " + short_date(date);
        if (date == g_today) text += L"（今天）";
        ui::draw_text(dc, text, RECT{0, 0, g.W, g.hh}, ui::C.accent_text, fit_font(0, g.hh, scale(15), 600),
                      DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    } else {
        // Week view has one header cell per weekday; today's cell is filled and relabelled only
        // when the shown week is the current one.
        for (int d = 1; d <= 7; ++d) {
            int x = tt_col_left(g, d);
            RECT cell = {x, 0, x + g.cw, g.hh};
            bool is_today = this_week && d == today;
            ui::fill(dc, cell, is_today ? ui::C.pressed : ui::C.bg);
            std::wstring label = is_today ? L"今天" : day_name(d, DayForm::common);
            COLORREF colour = is_today ? ui::C.accent_text : ui::C.text;
            UINT fmt = DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX;
            // Name above date, split at 3/5 of the height, only when the cell is both tall and
            // wide enough; otherwise the name alone.
            if (g.hh >= scale(30) && g.cw >= scale(42)) {
                int mid = g.hh * 3 / 5;
                ui::draw_text(dc, label, RECT{x, scale(2), x + g.cw, mid}, colour,
                              fit_font(scale(2), mid, scale(14), 600), fmt);
                ui::draw_text(dc, short_date(date_of_day(d)), RECT{x, mid - scale(1), x + g.cw, g.hh},
                              ui::C.text_faint, fit_font(mid - scale(1), g.hh, scale(12), 400), fmt);
            } else {
                ui::draw_text(dc, label, cell, colour, fit_font(0, g.hh, scale(14), 600), fmt);
            }
        }
    }
    // The corner cell is painted after the day cells so it covers anything drawn left of the first
    // column; it shows the week number, with a second caption when the header is tall enough.
    ui::fill(dc, RECT{0, 0, g.lw, g.hh}, ui::C.bg);
    UINT left = DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_NOPREFIX;
    if (g.hh < scale(30)) {
        ui::draw_text(dc, week_text, RECT{scale(6), 0, g.lw, g.hh}, ui::C.accent_text,
                      fit_font(0, g.hh, scale(13), 600), left);
    } else {
        int mid = g.hh * 3 / 5;
        ui::draw_text(dc, week_text, RECT{scale(6), scale(2), g.lw, mid}, ui::C.accent_text,
                      fit_font(scale(2), mid, scale(14), 600), left);
        ui::draw_text(dc, L"节次", RECT{scale(6), mid - scale(1), g.lw, g.hh}, ui::C.text_faint,
                      fit_font(mid - scale(1), g.hh, scale(11), 400), left);
    }
    ui::fill(dc, RECT{0, g.hh - 1, g.W, g.hh}, ui::C.border);
}

void paint_row_label(HDC dc, const TtGrid& g, int i, int top, int bottom) {
    using ui::scale;
    std::wstring label = L"第" + std::to_wstring(i) + L"节";
    std::wstring time;
    // Rows past the stored periods keep the plain numbered label, a stored period without a name
    // gets a numbered label of its own form, and times show only when both start and end are set.
    if (i <= static_cast<int>(g_slots.size())) {
        const tt::TimeSlot& s = g_slots[i - 1];
        label = s.name.empty() ? L"第" + std::to_wstring(i) + L"大节" : u16(s.name);
        if (!s.start.empty() && !s.end.empty()) time = u16(s.start) + L"-" + u16(s.end);
    }
    ui::fill(dc, RECT{0, top, g.lw, bottom}, ui::C.bg);
    UINT fmt = DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    int h = bottom - top;
    // Times get a second line only in rows at least scale(34) tall; otherwise the label is drawn
    // alone, ellipsised to fit.
    if (!time.empty() && h >= scale(34)) {
        int mid = top + h * 3 / 5;
        ui::draw_text(dc, label, RECT{scale(6), top + scale(2), g.lw - scale(4), mid}, ui::C.text,
                      fit_font(top + scale(2), mid, scale(13), 400), fmt);
        ui::draw_text(dc, time, RECT{scale(6), mid - scale(1), g.lw - scale(4), bottom}, ui::C.text_faint,
                      fit_font(mid - scale(1), bottom, scale(11), 400), fmt);
    } else {
        ui::draw_text(dc, label, RECT{scale(6), top, g.lw - scale(4), bottom}, ui::C.text,
                      fit_font(top, bottom, scale(13), 400), fmt);
    }
}

void paint_cell(HDC dc, const TtGrid& g, int day, int i, const RECT& cell) {
    using ui::scale;
    // Hover fill appears only in week view.
    if (!g.day_view && day == g_hotDay && i == g_hotSlot) ui::fill(dc, cell, ui::C.hover);
    // Selection compares day and period but not week, so a selected cell stays selected after
    // moving to another week.
    bool selected = day == g_selDay && i == g_selSlot;
    std::vector<const tt::Entry*> at = tt_cell_entries(g_entries, day, i, g_week);
    int h = cell.bottom - cell.top, k = static_cast<int>(at.size());
    for (int j = 0; j < k; ++j) {
        // Entries sharing a cell split it into k stacked bands; the integer arithmetic makes them
        // tile with no gap: h=61, k=2 gives 0–30 and 30–61.
        RECT band = {cell.left, cell.top + j * h / k, cell.right, cell.top + (j + 1) * h / k};
        draw_entry_card(dc, band, *at[j], selected, highlighted(*at[j]));
    }
    // The empty-cell marker shows only in day view and only in cells at least scale(24) tall.
    if (k == 0 && g.day_view && h >= scale(24))
        ui::draw_text(dc, L"（空）", cell, ui::C.text_faint, ui::f_small(),
                      DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    // The cell frame is drawn last so it sits above the cards.
    if (selected) {
        RECT fr = {cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1};
        ui::round_rect(dc, fr, scale(4), CLR_NONE, ui::C.accent, scale(2));
    }
}

void paint_to(HDC dc, const TtGrid& g) {
    using ui::scale;
    ui::fill(dc, RECT{0, 0, g.W, g.H}, ui::C.surface);
    int today = tt::weekday_of(g_today);
    int wt = week_of_today();
    bool this_week = wt > 0 && wt == g_week;
    paint_header(dc, g, today, this_week);
    for (int i = 1; i <= g.n; ++i) {
        int top = tt_row_top(g, i), bottom = tt_row_bottom(g, i);
        // Rows with no height are skipped.
        if (top >= bottom) continue;
        // Today's column is tinted before the row label and cells are drawn, so the cards cover
        // the tint.
        if (!g.day_view && this_week && today >= 1 && today <= 7)
            ui::fill(dc, RECT{tt_col_left(g, today), top, tt_col_right(g, today), bottom}, ui::C.tint);
        paint_row_label(dc, g, i, top, bottom);
        if (g.day_view) {
            paint_cell(dc, g, g_day, i, RECT{g.lw, top, g.W, bottom});
        } else {
            for (int d = 1; d <= 7; ++d)
                paint_cell(dc, g, d, i, RECT{tt_col_left(g, d), top, tt_col_right(g, d), bottom});
        }
        ui::fill(dc, RECT{0, bottom - 1, g.W, bottom}, ui::C.border);
    }
    if (!g.day_view) {
        // A divider at the right edge of each day column, stopping at the client's right edge.
        for (int k = 1; k <= 7; ++k) {
            int x = g.lw + g.cw * k;
            if (x >= g.W) break;
            ui::fill(dc, RECT{x - 1, g.hh, x, g.H}, ui::C.border);
        }
    } else {
        // Day view has no columns; it draws the previous and next arrows in the same rectangles
        // on_click tests.
        TtRect prev, next;
        tt_arrow_rects(g, ui::dpi(), prev, next);
        for (const TtRect* r : {&prev, &next}) {
            // The triangle half-height is a third of the arrow box, kept within 3..scale(9).
            int half = std::max(3, std::min(scale(9), (r->bottom - r->top) / 3));
            draw_triangle(dc, (r->left + r->right) / 2, (r->top + r->bottom) / 2, half, r == &prev,
                          ui::C.text_muted);
        }
    }
    // With no entries, a two-line hint is drawn over the empty grid.
    if (!g_hasData) {
        ui::draw_text(dc, L"还没有课程表", RECT{0, g.H / 2 - scale(24), g.W, g.H / 2}, ui::C.text_muted,
                      ui::f_medium(), DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        ui::draw_text(dc, L"点上面的「导入课表」选择教务系统导出的 .xls / .xlsx 文件",
                      RECT{0, g.H / 2, g.W, g.H / 2 + scale(24)}, ui::C.text_faint, ui::f_small(),
                      DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);
    }
}

// Draws into an off-screen bitmap and copies it in one BitBlt, which together with WM_ERASEBKGND
// returning 1 prevents flicker; a zero-sized client draws nothing.
void paint(HWND hwnd, HDC target) {
    TtGrid g = grid_of(hwnd);
    debug_line(g);
    if (g.W <= 0 || g.H <= 0) return;
    HDC mem = CreateCompatibleDC(target);
    HBITMAP bmp = CreateCompatibleBitmap(target, g.W, g.H);
    HGDIOBJ old = SelectObject(mem, bmp);
    SetBkMode(mem, TRANSPARENT);
    paint_to(mem, g);
    BitBlt(target, 0, 0, g.W, g.H, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

// Stepping before Monday or past Sunday moves to the other end of the neighbouring week through
// goto_week.
void step_day(int delta) {
    int d = g_day + delta;
    if (d < 1) {
        g_day = 7;
        goto_week(g_week - 1);
    } else if (d > 7) {
        g_day = 1;
        goto_week(g_week + 1);
    } else {
        g_day = d;
        changed();
    }
    // goto_week returns without repainting when the week cannot change (stepping back from Monday
    // of week 1), so the new g_day is repainted here.
    InvalidateRect(g_hwnd, nullptr, FALSE);
}

void on_click(HWND hwnd, int x, int y) {
    TtGrid g = grid_of(hwnd);
    if (g.day_view) {
        TtRect prev, next;
        tt_arrow_rects(g, ui::dpi(), prev, next);
        // The arrows are tested before the cells, so a click on an arrow never changes the
        // selection.
        if (prev.contains(x, y)) return step_day(-1);
        if (next.contains(x, y)) return step_day(+1);
    }
    TtCell c = tt_hit_test(g, x, y, g_day);
    // Clicks outside every cell keep the selection; a single click only selects and tells the
    // parent nothing.
    if (c.day == 0) return;
    g_selDay = c.day;
    g_selSlot = c.period;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void on_mouse_move(HWND hwnd, int x, int y) {
    TtCell c = tt_hit_test(grid_of(hwnd), x, y, g_day);
    // Repaints only when the hovered cell changes, not on every move.
    if (c.day != g_hotDay || c.period != g_hotSlot) {
        g_hotDay = c.day;
        g_hotSlot = c.period;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    if (!g_tracking) {
        TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, hwnd, 0};
        g_tracking = TrackMouseEvent(&tme) != FALSE;
    }
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Coordinates are read as signed shorts so positions left of or above the client stay negative
    // instead of turning into large values.
    int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
    switch (msg) {
    case WM_CREATE:
        g_hwnd = hwnd;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        paint(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        paint(hwnd, reinterpret_cast<HDC>(wp));
        return 0;
    // Painting covers the whole client, so erasing is skipped.
    case WM_ERASEBKGND:
        return 1;
    // The grid depends on the client size, so a resize repaints everything.
    case WM_SIZE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE:
        on_mouse_move(hwnd, x, y);
        return 0;
    case WM_MOUSELEAVE:
        g_tracking = false;
        if (g_hotDay || g_hotSlot) {
            g_hotDay = g_hotSlot = 0;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONDOWN:
        on_click(hwnd, x, y);
        return 0;
    // Arrives only because register_class sets CS_DBLCLKS; the first click of the pair has already
    // selected the cell.
    case WM_LBUTTONDBLCLK: {
        TtCell c = tt_hit_test(grid_of(hwnd), x, y, g_day);
        if (c.day) notify_cell(1, c);
        return 0;
    }
    // The cell is selected before the parent is notified, so the parent can read it through
    // selected_cell.
    case WM_RBUTTONUP: {
        TtCell c = tt_hit_test(grid_of(hwnd), x, y, g_day);
        if (!c.day) return 0;
        g_selDay = c.day;
        g_selSlot = c.period;
        InvalidateRect(hwnd, nullptr, FALSE);
        notify_cell(2, c);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

bool register_class(HINSTANCE inst) {
    // Registers once per process; a failed registration leaves the flag false so a later call
    // tries again.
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

// Created hidden at a placeholder size for the parent to position and show, using the class name
// registered above.
HWND create(HWND parent, int id) {
    return CreateWindowExW(0, L"QuillfolioTimetable", L"", WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0,
                           100, 100, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
                           nullptr);
}

void refresh_from(Database& db) {
    g_entries = db.tt_list_entries();
    g_slots = db.tt_list_slots();
    // With no stored periods the defaults are used and also saved, so later loads read them back.
    if (g_slots.empty()) {
        g_slots = tt::default_slots();
        db.tt_save_slots(g_slots);
    }
    g_term = db.tt_term();
    g_hasData = !g_entries.empty();
    g_today = u16(today_str());
    // Starts at today's week, or week 1 when today gives no positive week; the day starts at
    // today's weekday, or 1 when that is out of range.
    g_week = std::max(1, week_of_today());
    int wd = tt::weekday_of(g_today);
    g_day = wd >= 1 && wd <= 7 ? wd : 1;
    changed();
}

void set_day_view(bool on) {
    if (on == g_dayView) return;
    g_dayView = on;
    changed();
}

bool day_view() { return g_dayView; }

// Clamps into 1..weeks(): with 20 weeks, goto_week(25) shows week 20; nothing is repainted or
// posted when the week does not change.
void goto_week(int week) {
    int w = std::clamp(week, 1, weeks());
    if (w == g_week) return;
    g_week = w;
    changed();
}

void bump_week(int delta) { goto_week(g_week + delta); }

void goto_this_week() { goto_week(std::max(1, week_of_today())); }

int current_week() { return g_week; }

// Clamped to 1..7, with no repaint when unchanged.
void set_day(int day) {
    int d = std::clamp(day, 1, 7);
    if (d == g_day) return;
    g_day = d;
    changed();
}

int current_day() { return g_day; }

// Gives 0 and 0 until a cell has been selected.
void selected_cell(int& day, int& period) {
    day = g_selDay;
    period = g_selSlot;
}

// Only repaints; the parent is not notified.
void set_highlight(const std::wstring& name) {
    g_highlight = name;
    if (g_hwnd) InvalidateRect(g_hwnd, nullptr, FALSE);
}

bool has_schedule() { return g_hasData; }

int entry_count() { return static_cast<int>(g_entries.size()); }

int slot_count_pub() { return static_cast<int>(g_slots.size()); }

// Returns a copy of the periods.
std::vector<tt::TimeSlot> slots() { return g_slots; }

// The label spans Monday to Sunday (Monday plus 6 days) of the shown week and is marked when that
// week is the current one.
std::wstring week_label() {
    std::wstring monday = tt::date_plus_days(effective_monday(), 7 * (g_week - 1));
    std::wstring label = L"第 " + std::to_wstring(g_week) + L" 周 · " + short_date(monday) + L" – " +
                         short_date(tt::date_plus_days(monday, 6));
    if (g_week == week_of_today()) label += L"（本周）";
    return label;
}

}  // namespace ttwin
