// Page geometry of the main window: header scale, pills, the controls of the
// two list pages, the first window size and form heights.
#include <gtest/gtest.h>

#include "shell/geometry.h"

// The header, the pills and the home page have one size in 96-DPI units: a
// window of twice the pixels at 192 DPI shows the page of the one at 96.
TEST(HeaderLayout, OneSizeInDpiUnitsAtEveryDpi) {
    const PillLayout base = pill_layout(1280, 800, 96);
    EXPECT_EQ(base.tools, (LayoutBox{1280 - 63 - 110, 10, 110, 39}));
    EXPECT_EQ(base.stop.right(), base.files.x - 38);
    for (int dpi : {96, 144, 192, 288}) {
        SCOPED_TRACE(dpi);
        const double u = dpi / 96.0;
        const int w = scale_at(dpi, 1280), h = scale_at(dpi, 800);
        PillLayout p = pill_layout(w, h, dpi);
        for (auto [box, ref] : {std::pair{p.tools, base.tools}, {p.import_tt, base.import_tt}, {p.files, base.files},
                                {p.stop, base.stop}, {p.back, base.back}}) {
            EXPECT_NEAR(box.x, ref.x * u, 3);
            EXPECT_NEAR(box.w, ref.w * u, 1);
            EXPECT_NEAR(box.h, ref.h * u, 1);
        }
        EXPECT_EQ(p.font_px, scale_at(dpi, 19));
        EXPECT_NEAR(header_height(w, h, dpi), header_height(1280, 800, 96) * u, 2);
        EXPECT_NEAR(header_text(w, h, dpi).title_base, header_text(1280, 800, 96).title_base * u, 2);
        // The pills do not follow the window's size.
        EXPECT_EQ(pill_layout(scale_at(dpi, 900), scale_at(dpi, 560), dpi).tools.w, p.tools.w);
        EXPECT_EQ(pill_layout(4000, 3000, dpi).tools.h, p.tools.h);
    }
}

TEST(HeaderLayout, CanvasFitsTheWindowWithinItsDesignBounds) {
    struct Case {
        int w, h, dpi;
        double k;  // the design factor, g / (dpi / 96)
    };
    const Case cases[] = {
        {1976, 1107, 96, 0.65},   // the reference canvas is capped at 0.65
        {4000, 3000, 192, 0.65},
        {1280, 800, 96, 1280 / 1976.0},
        {2560, 1600, 192, 1280 / 1976.0},
        {880, 560, 96, 880 / 1976.0},
        {400, 300, 96, 0.3},      // never below 0.3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.dpi));
        EXPECT_NEAR(header_scale(c.w, c.h, c.dpi).g, c.k * c.dpi / 96.0, 1e-9);
    }
    // A wide window centres the canvas; the baselines follow it.
    HeaderText wide = header_text(3000, 1107, 96);
    EXPECT_EQ(wide.x0, (3000 - static_cast<int>(1976 * 0.65 + 0.5)) / 2);
    EXPECT_EQ(wide.subtitle_base, static_cast<int>(96 * 0.65 + 0.5));
    EXPECT_EQ(wide.title_base, static_cast<int>(200 * 0.65 + 0.5));
    // The header always holds the pills.
    for (int dpi : {96, 192})
        EXPECT_GE(header_height(400, 300, dpi), pill_layout(400, 300, dpi).tools.bottom() + scale_at(dpi, 8));
}

TEST(FilesPageLayout, ColumnsFillTheClientArea) {
    const int w = 1280, h = 800;
    FilesPage p = files_page(w, h, 96, 64, 64);
    int header = header_height(w, h, 96);
    int top = header + 6;
    EXPECT_EQ(p.label, (LayoutBox{14, top, 233, 24}));  // L(360) at g = 1280 / 1976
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

// At every DPI, from the smallest window to a large one, the search bar
// ends at the right margin and the course column keeps its minimum.
TEST(FilesPageLayout, TheBarNeverRunsPastTheRightEdge) {
    for (int dpi : {96, 144, 192, 288}) {
        auto s = [dpi](int v) { return scale_at(dpi, v); };
        for (int w96 : {864, 1000, 1280, 1900}) {
            SCOPED_TRACE(std::to_string(w96) + "@" + std::to_string(dpi));
            int w = s(w96), h = s(600);
            FilesPage p = files_page(w, h, dpi, s(64), s(64));
            EXPECT_LE(p.type.right(), w - s(14));
            EXPECT_GE(p.search_panel.w, s(120));
            EXPECT_GE(p.course_list.w, s(140));
            EXPECT_EQ(p.file_list.right(), p.type.right());
        }
    }
    FilesPage tiny = files_page(300, 200, 96, 64, 64);
    EXPECT_EQ(tiny.file_list.h, 90);
    EXPECT_EQ(tiny.course_list.h, 60);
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
    TimetablePage low = timetable_page(1280, 260, 96, widths);
    EXPECT_EQ(low.buttons[0].h, 22);
    EXPECT_EQ(low.view.y, low.buttons[0].y + 22 + 6);
    EXPECT_GE(low.view.h, 1);
}

TEST(MainWindowSize, FitsTheWorkAreaAndHonoursTheMinimumAtEveryDpi) {
    EXPECT_EQ(main_window_box({0, 0, 1280, 680}, 96), (LayoutBox{90, 30, 1100, 620}));
    EXPECT_EQ(main_window_box({0, 0, 2560, 1400}, 96), (LayoutBox{560, 230, 1440, 940}));
    // 200 % on 2880 x 1800: not the 96-DPI cap of 1440 x 940, and at least
    // the minimum of 1760 x 1120.
    EXPECT_EQ(main_window_box({0, 0, 2880, 1752}, 192), (LayoutBox{202, 88, 2476, 1576}));
    EXPECT_EQ(main_min_size({0, 0, 2880, 1752}, 192), (LayoutBox{0, 0, 1760, 1120}));
    struct Case {
        LayoutBox work;
        int dpi;
    };
    const Case cases[] = {{{0, 0, 900, 600}, 96},    {{0, 40, 1920, 1040}, 144}, {{0, 0, 1600, 960}, 192},
                          {{0, 0, 2880, 1752}, 192}, {{0, 0, 3840, 2100}, 288},  {{-1920, 0, 1920, 1040}, 288}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.work.w) + "x" + std::to_string(c.work.h) + "@" + std::to_string(c.dpi));
        LayoutBox box = main_window_box(c.work, c.dpi), least = main_min_size(c.work, c.dpi);
        EXPECT_GE(box.x, c.work.x);
        EXPECT_GE(box.y, c.work.y);
        EXPECT_LE(box.right(), c.work.right());
        EXPECT_LE(box.bottom(), c.work.bottom());
        EXPECT_GE(box.w, least.w);
        EXPECT_GE(box.h, least.h);
        EXPECT_EQ(least.w, std::min(scale_at(c.dpi, 880), c.work.w));
    }
}

// The summary column keeps two fifths of the list at every DPI, so that a
// snippet shows more than its first words; the others give way down to
// their minimum, and the columns fill the list.
TEST(FileColumns, TheSummaryKeepsItsShareAndTheColumnsFillTheList) {
    for (int dpi : {96, 144, 192, 288}) {
        SCOPED_TRACE(dpi);
        auto s = [dpi](int v) { return scale_at(dpi, v); };
        for (int w96 : {560, 760, 1000, 1600}) {
            for (bool search : {false, true}) {
                std::array<int, 7> w = file_columns(s(w96), dpi, search);
                int sum = 0;
                for (int x : w) sum += x;
                EXPECT_EQ(w[1] == 0, !search);
                EXPECT_GE(w[0], s(150));
                EXPECT_GE(w[6], s(110));
                if (w96 >= 760) {
                    EXPECT_EQ(sum, s(w96) - s(4));
                }
                if (w96 >= 1000) {  // within the rounding of the others' shares
                    EXPECT_GE(w[6], (s(w96) - s(4)) * (search ? 2 : 1) / (search ? 5 : 4) - 6);
                }
            }
        }
    }
    // At 150 % in a window of 1280 x 800 at 96 DPI's size the summary is
    // three times the 120 px it once was.
    FilesPage p = files_page(1920, 1200, 144, 96, 96);
    EXPECT_GE(file_columns(p.file_list.w, 144, true)[6], 360);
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

// The preview takes the list's lower part and keeps its pieces inside it,
// one size in 96-DPI units, and a short list still keeps three fifths.
TEST(PreviewLayout, PaneUnderTheListAtEveryDpi) {
    for (int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        auto s = [dpi](int v) { return scale_at(dpi, v); };
        const LayoutBox list = {s(300), s(120), s(900), s(600)};
        const PreviewSplit p = preview_split(list, dpi, s(70), s(70));
        EXPECT_EQ(p.list.y, list.y);
        EXPECT_EQ(p.pane.bottom(), list.bottom());
        EXPECT_EQ(p.pane.h, s(168));
        EXPECT_GT(p.pane.y, p.list.bottom());
        EXPECT_EQ(p.next.right(), p.pane.right() - s(10));
        EXPECT_LT(p.prev.right(), p.next.x);
        EXPECT_LT(p.info.right(), p.prev.x);
        EXPECT_GE(p.body.y, p.next.bottom());
        EXPECT_LE(p.body.bottom(), p.pane.bottom());
        EXPECT_GE(p.body.h, s(100));
        const PreviewSplit small = preview_split({0, 0, s(500), s(200)}, dpi, s(70), s(70));
        EXPECT_GE(small.list.h * 2, small.pane.h * 3 - 2);
    }
}

TEST(PreviewLayout, LinesBreakAtTheWidthOrAfterALateSpace) {
    auto starts = [](std::wstring_view text, int width) {
        std::vector<int> ends;
        for (size_t i = 0; i < text.size(); ++i) ends.push_back(10 * static_cast<int>(i + 1));  // 10 px a character
        return line_starts(text, ends, width);
    };
    using V = std::vector<size_t>;
    EXPECT_EQ(starts(L"进程调度与死锁检测", 40), (V{0, 4, 8}));
    EXPECT_EQ(starts(L"abcdefg hijklmnop", 100), (V{0, 8}));   // after the space, not inside the word
    EXPECT_EQ(starts(L"the kernel thread", 100), (V{0, 11}));   // the space at the break starts no line
    EXPECT_EQ(starts(L"a verylongwordhere", 100), (V{0, 10}));  // the only space is too early
    EXPECT_EQ(starts(L"宽", 5), (V{0}));                         // a character wider than the line
    EXPECT_EQ(starts(L"", 100), V{});
}
