// Every text of the main window fits its box at 100 %, 150 %, 200 % and
// 300 %: the boxes come from the pure layout, the texts are measured in the
// real fonts the window draws with.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/utf.h"
#include "shell/geometry.h"
#include "shell/tt_geometry.h"
#include "shell/ui.h"

namespace {

// Ascent and descent of a font in pixels; their sum is the height of a line of its text, which the
// tests hold against a box's height.
struct Metrics {
    int ascent = 0, descent = 0;
};

// Selects the font only for the query and puts the old object back, so the shared screen DC is
// left as it was between calls.
Metrics metrics(HDC dc, HFONT font) {
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    return {tm.tmAscent, tm.tmDescent};
}

// Each test runs once per DPI; SetUp rebuilds the window's fonts at that DPI before anything is
// measured, and TearDown restores 96 so later tests find the default fonts.
class TextFit : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        dpi = GetParam();
        ui::init_fonts(dpi);
        // A DC for the whole screen, used only to measure text; it is released in TearDown.
        dc = GetDC(nullptr);
    }
    void TearDown() override {
        ReleaseDC(nullptr, dc);
        ui::init_fonts(96);
    }
    // Turns a size given at 96 DPI into pixels at the test's DPI, through the same scale_at the
    // layout uses.
    int s(int v) const { return scale_at(dpi, v); }
    int width(const std::wstring& text, HFONT font) const { return ui::text_width(dc, text, font); }

    int dpi = 96;
    HDC dc = nullptr;
};

// The window's first size on a 1280 x 800 screen at that DPI, and the
// smallest window.
struct Client {
    // Client width and height in pixels, already scaled to the test's DPI.
    int w, h;
};

TEST_P(TextFit, PillsAndHeader) {
    // Two sizes per DPI, the first window and the smallest, so a text that fits only in the larger
    // window still fails.
    for (Client c : {Client{s(1100), s(700)}, Client{s(864), s(520)}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        PillLayout p = pill_layout(c.w, c.h, dpi);
        HFONT font = ui::get_font(p.font_px, 600);
        // Pill labels are never smaller than the status bar's text.
        EXPECT_GE(metrics(dc, font).ascent, metrics(dc, ui::f_normal()).ascent);
        const std::pair<LayoutBox, const wchar_t*> pills[] = {
            {p.tools, L"常用工具"}, {p.import_tt, L"导入课表"}, {p.files, L"文件管理"},
            {p.stop, L"停止"},     {p.back, L"‹ 返回日程"},
        };
        for (const auto& [box, text] : pills) {
            SCOPED_TRACE(u8(text));
            // The label may use the pill's width less half its height; a pill 30 high leaves 15
            // pixels of the width free.
            EXPECT_LE(width(text, font), box.w - box.h / 2);
            Metrics m = metrics(dc, font);
            EXPECT_LE(m.ascent + m.descent, box.h);
        }

        HeaderScale hs = header_scale(c.w, c.h, dpi);
        HeaderText ht = header_text(c.w, c.h, dpi);
        Metrics title = metrics(dc, ui::get_font(header_title_px(hs), 700));
        Metrics sub = metrics(dc, ui::get_font(header_subtitle_px(hs), 400));
        // Three bounds on the header: the subtitle starts inside it, the subtitle may reach at
        // most s(4) into the title's ascent, and the title's descent stays within the header
        // height.
        EXPECT_GE(ht.subtitle_base - sub.ascent, 0);
        EXPECT_LE(ht.subtitle_base + sub.descent, ht.title_base - title.ascent + s(4));
        EXPECT_LE(ht.title_base + title.descent, header_height(c.w, c.h, dpi));
        // The longest title is below the pills or left of them.
        int x = std::max(ht.x0 + hs.L(54), p.back.right() + s(16));
        bool below = ht.title_base - title.ascent >= p.tools.bottom();
        // Passes when the title's top is under the pill row, or when the longest title ends before
        // the stop pill begins.
        EXPECT_TRUE(below || x + width(L"本日待做日程", ui::get_font(header_title_px(hs), 700)) <= p.stop.x);
    }
}

TEST_P(TextFit, FileRowsTilesAndColumns) {
    int row_h = file_row_height(dpi);
    ExtTile t = ext_tile(0, 0, row_h, dpi);
    for (const wchar_t* label : {L"DOCX", L"PPTX", L"XLSX", L"JPEG", L"WEBP", L"PDF"}) {
        SCOPED_TRACE(u8(label));
        // Each type label, in the bold tile font, leaves s(4) of the tile's width free.
        EXPECT_LE(width(label, ui::get_font(t.font_px, 700)), t.tile.w - s(4));
    }
    Metrics tm = metrics(dc, ui::get_font(t.font_px, 700));
    EXPECT_LE(tm.ascent + tm.descent, t.tile.h);
    EXPECT_LE(t.tile.bottom(), row_h);
    Metrics name = metrics(dc, ui::f_medium());
    EXPECT_LE(name.ascent + name.descent, row_h);
    EXPECT_LE(s(21), row_h);  // the badges

    // The columns of the first window's file list, while searching.
    int btn = width(L"检索", ui::f_medium()) + 2 * s(16);
    FilesPage page = files_page(s(1100), s(700), dpi, btn, btn);
    // The scroll bar's width is taken off first, so the columns must fit even while the list
    // scrolls.
    std::array<int, 7> cols = file_columns(page.file_list.w - GetSystemMetrics(SM_CXVSCROLL), dpi, true);
    const wchar_t* const heads[7] = {L"文件名", L"课程", L"分类", L"大小", L"修改时间", L"状态", L"摘要 / 相对路径"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(u8(heads[i]));
        // Each heading needs s(10) more than its text.
        EXPECT_LE(width(heads[i], ui::f_small()) + s(10), cols[i]);
    }
    // A badge is its text plus s(7) on each side, and must fit its column less s(10) on each side.
    auto badge = [&](const wchar_t* text) { return width(text, ui::f_small()) + 2 * s(7); };
    EXPECT_LE(badge(L"参考文献"), cols[2] - 2 * s(10));
    for (const wchar_t* st : {L"正文命中", L"已提交", L"进行中", L"已批改"}) EXPECT_LE(badge(st), cols[5] - 2 * s(10));
    EXPECT_LE(width(L"2026-12-31", ui::f_small()), cols[4] - 2 * s(10));
    EXPECT_LE(width(L"1023.9 KB", ui::f_small()), cols[3]);
    EXPECT_LE(t.tile.w + s(8) + width(L"第1章.pdf", ui::f_medium()), cols[0] - 2 * s(10));
}

TEST_P(TextFit, CourseRowsTitleAboveSubtitle) {
    int h = course_row_height(dpi);
    LayoutBox row = {0, 0, s(233), h};
    int title_h = ui::line_height(dc, ui::f_medium()), sub_h = ui::line_height(dc, ui::f_small());
    CourseRowBoxes b = course_row_boxes(row, s(26), s(200), title_h, sub_h, dpi);
    // Inside the rounded selection, which is inset by 3 px at 96 DPI.
    EXPECT_GE(b.title.y, s(3));
    EXPECT_LE(b.title.bottom(), b.subtitle.y);
    EXPECT_LE(b.subtitle.bottom(), h - s(3));
}

TEST_P(TextFit, HomeCards) {
    for (Client c : {Client{s(1100), s(700)}, Client{s(864), s(520)}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        HomeLayout l = HomeCompute(c.w, c.h, dpi);
        // The card font follows the layout's scale but never drops below 11 pixels.
        HFONT font = ui::get_font(std::max(11, l.s.L(36)), 600);
        Metrics m = metrics(dc, font);
        const TtRect& card = l.cards[0];
        EXPECT_GE(l.text_base1 - m.ascent, 0);
        EXPECT_LE(l.text_base2 + m.descent, card.bottom - card.top);
        // The first line's descent must end above the second line's ascent, so the two lines never
        // overlap.
        EXPECT_LE(l.text_base1 + m.descent, l.text_base2 - m.ascent);
        EXPECT_LE(width(L"时间：08:00-09:40", font), l.col2 - l.col1 - l.s.L(24));
        EXPECT_LE(l.col2 + width(L"课程：大学英语（二）", font), card.right - card.left);
        EXPECT_LE(l.col2 + width(L"任课教师：王老师", font), card.right - card.left);
    }
}

// 96, 144, 192 and 288 DPI are 100 %, 150 %, 200 % and 300 %.
INSTANTIATE_TEST_SUITE_P(Dpi, TextFit, ::testing::Values(96, 144, 192, 288));

}  // namespace
