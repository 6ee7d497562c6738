// The geometry of the timetable view and of the home page, and the texts of
// the home page's agenda cards: pure arithmetic on client sizes, the DPI and
// the timetable records, so that both can be checked without a window.
#pragma once

#include <string>
#include <vector>

#include "shell/geometry.h"
#include "store/tt_rows.h"

struct TtRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const TtRect&) const = default;
};

// The week grid or day view of a W x H client area with n periods.
struct TtGrid {
    int W = 0, H = 0;
    int n = 6;       // periods shown (6 when there are none)
    int lw = 0;      // time column width
    int hh = 0;      // header height
    int strip = 0;   // day view: the strip under the header, else 0
    int top = 0;     // first row
    int R = 0;       // total height of the rows
    int cw = 0;      // week grid column width
    bool day_view = false;
};
TtGrid tt_grid(int W, int H, int slot_count, int dpi, bool day_view);
// Rows of period i (1-based), columns of day column k (1..7; 1 in day view).
int tt_row_top(const TtGrid& g, int i);
int tt_row_bottom(const TtGrid& g, int i);
int tt_col_left(const TtGrid& g, int k);
int tt_col_right(const TtGrid& g, int k);

struct TtCell {
    int day = 0, period = 0;
    bool operator==(const TtCell&) const = default;
};
// The cell under a point, {0, 0} for none; shown_day is the day of the day view.
TtCell tt_hit_test(const TtGrid& g, int x, int y, int shown_day);
// The previous-day and next-day boxes of the day view.
void tt_arrow_rects(const TtGrid& g, int dpi, TtRect& prev, TtRect& next);

// Entries drawn in a cell of a week: that day and period, meeting that week.
std::vector<const tt::Entry*> tt_cell_entries(const std::vector<tt::Entry>& entries, int day, int period,
                                              int week);

// Home page: agenda cards left, a month calendar with chevrons right.
struct HomeLayout {
    HeaderScale s;
    int x0 = 0;
    int bottom = 0;          // the bottom limit t
    TtRect cards[3];
    int text_base1 = 0, text_base2 = 0;   // baselines from the card top
    int col1 = 0, col2 = 0;               // text columns from the card left
    TtRect prev, next, calendar;
    int cell_w = 8, cell_h = 8;
};
HomeLayout HomeCompute(int w, int h, int dpi);
// Day n of the month sits in column (n - 1) mod 5, row (n - 1) / 5.
TtRect home_day_cell(const HomeLayout& l, int n);

struct HomeCardText {
    std::wstring time, course, place, teacher;
    bool filled = false;
};
// The three cards of a date in teaching week `week`; returns the number of
// cards with a class.
int home_fill_cards(std::vector<HomeCardText>& cards, const std::vector<tt::Entry>& entries,
                    const std::vector<tt::TimeSlot>& slots, const std::wstring& date, int week);
// Any class on that date (weeks as in the cards).
bool home_has_class(const std::vector<tt::Entry>& entries, const std::wstring& date, int week);
