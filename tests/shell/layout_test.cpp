// Page geometry of the main window: header scale, pills, the controls of the
// two list pages, the first window size and form heights.
#include <gtest/gtest.h>

#include "shell/geometry.h"

TEST(HeaderLayout, ReferenceSizeGivesTheDesignNumbers) {
    // 1976 x (1081 + status bar) is the reference canvas at scale 1.
    const int w = 1976, h = 1107;
    EXPECT_EQ(header_height(w, h, 96), 238);
    PillLayout p = pill_layout(w, h, 96);
    EXPECT_EQ(p.tools, (LayoutBox{1709, 16, 170, 60}));
    EXPECT_EQ(p.import_tt.x, 1480);
    EXPECT_EQ(p.files.x, 1251);
    EXPECT_EQ(p.stop, (LayoutBox{1042, 16, 150, 60}));
    EXPECT_EQ(p.back, (LayoutBox{14, 16, 150, 60}));
    EXPECT_EQ(p.font_px, 36);
}

TEST(HeaderLayout, CompactAndLargeWindowsUseFixedAndCappedNumbers) {
    struct Case {
        int w, h, dpi;
        int header, pill_w, pill_h, pill_top, font;
    };
    const Case cases[] = {
        {600, 400, 96, 95, 68, 24, 6, 14},       // k < 0.4: compact
        {600, 400, 192, 152, 68, 24, 6, 14},     // compact, but never below scale(76)
        {4000, 3000, 96, 309, 221, 78, 21, 47},  // g stops at 1.3
        {988, 566, 96, 119, 85, 30, 8, 18},      // half the reference
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.dpi));
        EXPECT_EQ(header_height(c.w, c.h, c.dpi), c.header);
        PillLayout p = pill_layout(c.w, c.h, c.dpi);
        EXPECT_EQ(p.tools.w, c.pill_w);
        EXPECT_EQ(p.tools.h, c.pill_h);
        EXPECT_EQ(p.tools.y, c.pill_top);
        EXPECT_EQ(p.font_px, c.font);
        HeaderScale s = header_scale(c.w, c.h, c.dpi);
        EXPECT_EQ(p.tools.right(), c.w - (s.compact ? 39 : s.L(97)));
    }
}

TEST(HeaderLayout, TextBaselinesFollowTheCanvas) {
    HeaderText t = header_text(1976, 1107, 96);
    EXPECT_EQ(t.x0, 0);
    EXPECT_EQ(t.subtitle_base, 96);
    EXPECT_EQ(t.title_base, 200);
    // A wide, low window centres the scaled canvas.
    HeaderText wide = header_text(3000, 1107, 96);
    EXPECT_EQ(wide.x0, (3000 - 1976) / 2);
    HeaderText compact = header_text(1000, 300, 96);
    EXPECT_EQ(compact.x0, 105);
    EXPECT_EQ(compact.subtitle_base, 38);
    EXPECT_EQ(compact.title_base, 80);
}

TEST(FilesPageLayout, ColumnsFillTheClientArea) {
    const int w = 1280, h = 800;
    FilesPage p = files_page(w, h, 96, 64, 64);
    int header = header_height(w, h, 96);
    int top = header + 6;
    EXPECT_EQ(p.label, (LayoutBox{14, top, 233, 24}));  // L(360) at g = 0.648
    EXPECT_EQ(p.course_list.y, top + 24);
    EXPECT_EQ(p.course_list.bottom(), h - 26 - 14);
    int x = 14 + 233 + 16;
    EXPECT_EQ(p.search_panel.x, x);
    EXPECT_EQ(p.search_panel.h, 34);
    EXPECT_EQ(p.type.right(), w - 14);  // the bar ends at the right margin
    EXPECT_EQ(p.search_btn.x, p.search_panel.right() + 6);
    EXPECT_EQ(p.scope.y, p.search_btn.y + 1);
    EXPECT_EQ(p.search_edit, (LayoutBox{32, 6, p.search_panel.w - 42, 22}));
    EXPECT_EQ(p.file_list, (LayoutBox{x, top + 34 + 12, w - x - 14, h - 26 - 14 - (top + 46)}));
}

TEST(FilesPageLayout, NarrowAndLowWindowsKeepTheMinimums) {
    FilesPage p = files_page(300, 200, 96, 64, 64);
    EXPECT_EQ(p.search_panel.w, 180);
    EXPECT_EQ(p.file_list.w, 240);
    EXPECT_EQ(p.file_list.h, 90);
    EXPECT_EQ(p.course_list.h, 60);
    EXPECT_EQ(p.label.w, 150);  // half the width
}

TEST(FilesPageLayout, ScalesWithTheDpi) {
    FilesPage a = files_page(1280, 800, 96, 64, 64);
    FilesPage b = files_page(1280, 800, 144, 96, 96);
    EXPECT_EQ(b.label.x, 21);
    EXPECT_EQ(b.search_panel.h, 51);
    EXPECT_GT(b.label.y, a.label.y);
}

TEST(TimetablePageLayout, ButtonsThatDoNotFitAreHiddenInOrder) {
    const std::array<int, 9> widths = {66, 66, 58, 66, 72, 86, 78, 58, 58};
    TimetablePage wide = timetable_page(1280, 800, 96, widths);
    for (bool shown : wide.shown) EXPECT_TRUE(shown);
    EXPECT_EQ(wide.buttons[1].x, 14 + 66 + 6);
    EXPECT_EQ(wide.view.x, 14);
    EXPECT_EQ(wide.view.w, 1280 - 28);

    // 400 px leave room up to x = 386: five buttons end at 366, the sixth
    // would end at 458; a narrow later button is still placed in the gap.
    TimetablePage narrow = timetable_page(400, 800, 96, {66, 66, 58, 66, 72, 86, 78, 58, 58});
    const bool expected[9] = {true, true, true, true, true, false, false, false, false};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(narrow.shown[i], expected[i]) << i;
    TimetablePage gap = timetable_page(400, 800, 96, {66, 66, 58, 66, 72, 86, 10, 20, 58});
    EXPECT_FALSE(gap.shown[5]);
    EXPECT_TRUE(gap.shown[6]);
    EXPECT_EQ(gap.buttons[6].x, 14 + 66 + 6 + 66 + 6 + 58 + 6 + 66 + 6 + 72 + 6);
}

TEST(TimetablePageLayout, LowWindowShrinksTheButtons) {
    const std::array<int, 9> widths = {66, 66, 58, 66, 72, 86, 78, 58, 58};
    TimetablePage tall = timetable_page(1280, 800, 96, widths);
    EXPECT_EQ(tall.buttons[0].h, 30);
    TimetablePage low = timetable_page(1280, 300, 96, widths);
    EXPECT_EQ(low.buttons[0].h, 22);
    EXPECT_EQ(low.view.y, low.buttons[0].y + 22 + 6);
    EXPECT_GE(low.view.h, 1);
}

TEST(MainWindowSize, ClampedAndCentredInTheWorkArea) {
    EXPECT_EQ(main_window_box({0, 0, 1280, 680}), (LayoutBox{90, 30, 1100, 620}));
    EXPECT_EQ(main_window_box({0, 0, 2560, 1400}), (LayoutBox{560, 230, 1440, 940}));
    EXPECT_EQ(main_window_box({0, 40, 900, 600}), (LayoutBox{0, 40, 900, 600}));
}

namespace {

bool inside(const LayoutBox& b, int w, int h) { return b.x >= 0 && b.y >= 0 && b.right() <= w && b.bottom() <= h; }

}  // namespace

// Every metric of a form follows the DPI: at 200 % a form is twice the size
// of the one at 100 %, with every label, input and button whole and apart.
TEST(FormLayoutTest, EveryMetricScalesWithTheDpi) {
    const std::vector<FormRow> rows = {{false, false}, {false, true}, {true, false}, {false, false}};
    const FormLayout base = form_layout(rows, 520, 96);
    EXPECT_EQ(base.client_w, 520);
    EXPECT_EQ(base.client_h, 20 + 3 * (30 + 12) + (140 + 12) + 64);
    EXPECT_EQ(base.rows[1].input.w, 520 - 20 - 134 - 6 - 56);
    for (int dpi : {96, 144, 192, 288}) {
        SCOPED_TRACE(dpi);
        FormLayout f = form_layout(rows, 520, dpi);
        EXPECT_EQ(f.client_w, scale_at(dpi, 520));
        EXPECT_NEAR(f.client_h, base.client_h * dpi / 96.0, 4.0);
        int prev_bottom = 0;
        for (const FormRowBoxes& r : f.rows) {
            EXPECT_TRUE(inside(r.label, f.client_w, f.client_h));
            EXPECT_TRUE(inside(r.input, f.client_w, f.client_h));
            EXPECT_EQ(r.label.h, scale_at(dpi, 20));
            EXPECT_EQ(r.label.w, scale_at(dpi, 104));
            EXPECT_LT(r.label.right(), r.input.x);
            EXPECT_GE(r.input.w, scale_at(dpi, 300));
            EXPECT_GT(r.input.y, prev_bottom);
            prev_bottom = r.input.bottom();
            if (r.browse.w > 0) {
                EXPECT_LT(r.input.right(), r.browse.x);
                EXPECT_TRUE(inside(r.browse, f.client_w, f.client_h));
            }
        }
        EXPECT_EQ(f.rows[2].input.h, scale_at(dpi, 140));
        EXPECT_GT(f.ok.y, prev_bottom);
        EXPECT_LT(f.cancel.right(), f.ok.x);
        EXPECT_TRUE(inside(f.ok, f.client_w, f.client_h));
        EXPECT_TRUE(inside(f.cancel, f.client_w, f.client_h));
        EXPECT_EQ(f.ok.w, scale_at(dpi, 84));
    }
}

TEST(FormLayoutTest, WideLabelsWidenTheColumnAndTheWorkAreaNarrowsTheInputs) {
    const std::vector<FormRow> rows = {{false, true}};
    FormLayout wide = form_layout(rows, 520, 96, 130);
    EXPECT_EQ(wide.rows[0].label.w, 132);
    EXPECT_EQ(wide.rows[0].input.x, 20 + 132 + 10);
    EXPECT_EQ(wide.rows[0].browse.right(), 500);

    // 760 at 288 DPI is 2280 px: a 1900 px work area takes the difference
    // from the input, the label and button keep their size.
    FormLayout capped = form_layout(rows, 760, 288, 0, 1900);
    EXPECT_EQ(capped.client_w, 1900);
    EXPECT_EQ(capped.rows[0].label.w, scale_at(288, 104));
    EXPECT_EQ(capped.rows[0].browse.right(), 1900 - scale_at(288, 20));
    EXPECT_EQ(capped.ok.right(), 1900 - scale_at(288, 20));
}

TEST(Scale, RoundsHalfUp) {
    EXPECT_EQ(scale_at(144, 5), 8);
    EXPECT_EQ(scale_at(96, 37), 37);
    EXPECT_EQ(scale_at(120, 30), 38);  // 37.5
}
