/*
 * Pure arithmetic on client size, DPI and timetable records: the pixel layout of the timetable
 * grid or day view and of the home page, plus the home page's agenda card texts. tt_grid computes
 * sizes that the row, column and hit-test functions share; tt_hit_test reverses the row formula of
 * tt_row_top. HomeCompute places the three cards and the month calendar that home_day_cell divides
 * into cells.
 */
#include "shell/tt_geometry.h"

#include <algorithm>
#include <cstdint>

#include "core/utf.h"
#include "timetable/dates.h"
#include "timetable/weeks.h"

TtGrid tt_grid(int W, int H, int slot_count, int dpi, bool day_view) {
    auto s = [dpi](int v) { return scale_at(dpi, v); };
    TtGrid g;
    g.W = W;
    g.H = H;
    g.n = slot_count > 0 ? slot_count : 6;
    g.day_view = day_view;
    // The time column is W/4, clamped to between s(56) and s(96), but never wider than W/2. For
    // example, at a DPI where s(v) is v, W = 200 gives 50, raised to 56, which stays under 100.
    g.lw = std::min(std::max(s(56), std::min(s(96), W / 4)), W / 2);
    g.hh = std::min(H < s(300) ? s(28) : s(38), H / 3);
    g.strip = day_view ? (H < s(320) ? s(22) : s(30)) : 0;
    g.top = g.hh + g.strip;
    // R is at least n so each period keeps at least one pixel row, even when H is smaller than
    // top.
    g.R = std::max(g.n, H - g.top);
    // Integer division can leave up to 6 pixels to the right of the seventh column.
    g.cw = (W - g.lw) / 7;
    return g;
}

// The remainder is spread over the rows. With R = 100 and n = 6, row tops sit 0, 16, 33, 50, 66
// and 83 below top, and row 6 ends at 100.
int tt_row_top(const TtGrid& g, int i) { return g.top + g.R * (i - 1) / g.n; }

// Clipped to H because R can exceed H - top when the area is short.
int tt_row_bottom(const TtGrid& g, int i) { return std::min(g.H, g.top + g.R * i / g.n); }

// In the day view, the single column spans from the time column to the right edge.
int tt_col_left(const TtGrid& g, int k) { return g.day_view ? g.lw : g.lw + g.cw * (k - 1); }

int tt_col_right(const TtGrid& g, int k) { return g.day_view ? g.W : g.lw + g.cw * k; }

TtCell tt_hit_test(const TtGrid& g, int x, int y, int shown_day) {
    if (x >= g.W || x < g.lw || y < g.top) return {};
    // The multiplication is done in 64 bits to avoid overflow. With R = 100, n = 6 and y - top =
    // 33, 198 / 100 = 1 gives period 2, matching tt_row_top(2).
    int64_t row = static_cast<int64_t>(y - g.top) * g.n / g.R;
    if (row >= g.n) return {};
    int period = static_cast<int>(row) + 1;
    if (g.day_view) return {shown_day, period};
    // Fewer than 7 pixels of width would make the column width 0.
    if (g.W - g.lw < 7) return {};
    int column = (x - g.lw) / ((g.W - g.lw) / 7);
    // This catches the leftover pixels right of the seventh column.
    if (column > 6) return {};
    return {column + 1, period};
}

void tt_arrow_rects(const TtGrid& g, int dpi, TtRect& prev, TtRect& next) {
    auto s = [dpi](int v) { return scale_at(dpi, v); };
    // a is the same strip height tt_grid uses. The box height c is clamped to between s(12) and
    // s(26), and the width b is at most twice c.
    int a = g.H < s(320) ? s(22) : s(30);
    int c = std::max(s(12), std::min(s(26), a - s(2)));
    int b = std::min(s(26), 2 * c);
    int y0 = std::max(0, g.hh + (a - c) / 2);
    prev = {s(8), y0, s(8) + b, y0 + c};
    // Boxes are pulled back inside a window narrower than their normal place.
    if (g.W < s(8) + b) prev = {0, y0, std::min(b, g.W), y0 + c};
    next = {prev.right + s(6), y0, prev.right + s(6) + b, y0 + c};
    if (next.right > g.W) next = {std::max(0, g.W - b), y0, g.W, y0 + c};
}

std::vector<const tt::Entry*> tt_cell_entries(const std::vector<tt::Entry>& entries, int day, int period,
                                              int week) {
    std::vector<const tt::Entry*> out;
    for (const tt::Entry* e : tt::entries_at(entries, day, period))
        if (tt::meets_in_week(*e, week)) out.push_back(e);
    return out;
}

HomeLayout HomeCompute(int w, int h, int dpi) {
    HomeLayout l;
    l.s = header_scale(w, h, dpi);
    const HeaderScale& s = l.s;
    auto L = [&s](int v) { return s.L(v); };
    l.x0 = header_text(w, h, dpi).x0;
    int t = h - scale_at(dpi, 26) - L(26);
    l.bottom = t;

    int u = L(70), v = 2 * u + 3 * L(90);
    int top = L(231);
    // When three cards of A plus the two gaps do not fit above t, top moves up, but never above 4.
    if (t - top < v) top = t - v;
    top = std::max(4, top);
    int A = L(210), B = (t - top - 2 * u) / 3;
    // Card height is the smaller of A and the even third of the space, and at least 8. When A is
    // smaller, the spare height is split above and below the cards.
    int ch = std::max(8, std::min(A, B));
    if (A < B) top += (t - top - 2 * u - 3 * A) / 2;
    int left = l.x0 + L(57), right = l.x0 + L(964);
    for (int j = 0; j < 3; ++j) {
        int y = top + j * (ch + u);
        l.cards[j] = {left, y, right, y + ch};
    }
    // Text baselines sit at 34% and 82.4% of the card height, rounded.
    l.text_base1 = static_cast<int>(0.34 * ch + 0.5);
    l.text_base2 = static_cast<int>(0.824 * ch + 0.5);
    l.col1 = L(36);
    l.col2 = L(480);

    l.prev = {l.x0 + L(1374), L(118), l.x0 + L(1452), L(236)};
    l.next = {l.x0 + L(1682), L(118), l.x0 + L(1760), L(236)};
    l.calendar = {l.x0 + L(1236), L(238), l.x0 + L(1904), t};
    int span_w = L(1904) - L(1236), span_h = t - L(238);
    // A calendar span too small for cells falls back to 8-pixel cells.
    l.cell_w = span_w < 40 ? 8 : span_w / 5;
    l.cell_h = span_h < 56 ? 8 : span_h / 7;
    return l;
}

TtRect home_day_cell(const HomeLayout& l, int n) {
    // Five columns per row; for example, day 7 sits in column 1, row 1.
    int col = (n - 1) % 5, row = (n - 1) / 5;
    int x = l.calendar.left + col * l.cell_w, y = l.calendar.top + row * l.cell_h;
    return {x, y, x + l.cell_w, y + l.cell_h};
}

int home_fill_cards(std::vector<HomeCardText>& cards, const std::vector<tt::Entry>& entries,
                    const std::vector<tt::TimeSlot>& slots, const std::wstring& date, int week) {
    cards.clear();
    int day = tt::weekday_of(date);
    // Only periods 1 to 6 are checked, and each gives at most one card, from its first entry
    // meeting that week; filling stops at three cards.
    for (int i = 1; i <= 6 && cards.size() < 3; ++i) {
        std::vector<const tt::Entry*> at = tt_cell_entries(entries, day, i, week);
        if (at.empty()) continue;
        const tt::Entry& e = *at.front();
        HomeCardText c;
        c.time = L"时间";
        for (const tt::TimeSlot& s : slots)
            if (s.slot == i) {
                if (!s.start.empty()) c.time = L"时间：" + u16(s.start) + L"-" + u16(s.end);
                break;
            }
        c.course = L"课程：" + u16(e.name);
        c.place = e.place.empty() ? L"地点" : L"地点：" + u16(e.place);
        c.teacher = e.teacher.empty() ? L"任课教师" : L"任课教师：" + u16(e.teacher);
        c.filled = true;
        cards.push_back(c);
    }
    int filled = static_cast<int>(cards.size());
    while (cards.size() < 3) cards.push_back({L"时间", L"课程", L"地点", L"任课教师", false});
    return filled;
}

bool home_has_class(const std::vector<tt::Entry>& entries, const std::wstring& date, int week) {
    int day = tt::weekday_of(date);
    // Looks at every entry of that weekday, whatever its period.
    for (const tt::Entry& e : entries)
        if (e.day == day && tt::meets_in_week(e, week)) return true;
    return false;
}

