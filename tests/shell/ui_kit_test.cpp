// The drawing kit: DPI scaling and the font cache, colour tones, and what
// buttons, pills, rounded rectangles and course rows put on the pixels.
#include <gtest/gtest.h>

#include <string>

#include "shell/ui.h"

namespace {

// A 32-bit off-screen bitmap filled with one colour.
class Canvas {
public:
    // Both the memory DC and the bitmap are made compatible with the screen DC, which is released
    // at once because it is needed only for that. The whole bitmap is then painted with the fill
    // colour, so any pixel a test reads starts out known.
    Canvas(int w, int h, COLORREF fill) : w_(w), h_(h) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bmp_ = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        // The previous object is kept so the destructor can select it back first, because a bitmap
        // still selected into a DC cannot be deleted.
        old_ = SelectObject(dc_, bmp_);
        ui::fill(dc_, RECT{0, 0, w, h}, fill);
    }
    // Releases in reverse order: restore the DC's old object, delete the now-free bitmap, then
    // delete the DC.
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bmp_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    // GetPixel gives CLR_INVALID for a point outside the bitmap, so a stray coordinate fails the
    // comparison rather than matching a colour.
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
    RECT rect() const { return RECT{0, 0, w_, h_}; }

private:
    int w_, h_;
    HDC dc_;
    HBITMAP bmp_;
    HGDIOBJ old_;
};

// Canvases start in this colour, so a pixel that still reads kSentinel was not touched by the
// drawing under test.
const COLORREF kSentinel = RGB(1, 2, 3);

// What the parent's WM_DRAWITEM does, onto the whole canvas.
void draw_onto(HWND button, const Canvas& c, UINT state) {
    // Zero-initialised so that itemAction, itemID and the other fields the test does not set read
    // as 0.
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_BUTTON;
    dis.hwndItem = button;
    dis.hDC = c.dc();
    dis.rcItem = c.rect();
    dis.itemState = state;
    ui::draw_button(button, &dis);
}

class Kit : public ::testing::Test {
protected:
    // Fonts are reset to 96 DPI so every test starts at a 1:1 scale, whatever an earlier test
    // chose. The hidden popup STATIC is the parent of the buttons that draw() creates.
    void SetUp() override {
        ui::init_fonts(96);
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    }
    void TearDown() override { DestroyWindow(parent_); }

    // Draws a button of the kind in the given state onto a fresh canvas.
    COLORREF draw(ui::BtnKind kind, UINT state, bool hot, bool active, int x, int y, bool text = false) {
        // A label is given only when asked for, so by default the sampled pixel shows the face or
        // border and never a glyph.
        HWND b = kind == ui::Pill ? ui::create_pill(parent_, 1, text ? L"按钮" : L"", 16, 100, 30)
                                  : ui::create_button(parent_, 1, text ? L"按钮" : L"", kind, 30, 100);
        // Hover is forced by writing the kit's map keyed by the button handle, without moving a
        // mouse.
        ui::g_btn_hot[b] = hot ? 1 : 0;
        if (kind == ui::Pill) ui::set_pill_variant(b, active);
        // The canvas is 100 × 30, the size the button was created with, so draw_onto paints the
        // whole button onto it.
        Canvas c(100, 30, kSentinel);
        draw_onto(b, c, state);
        COLORREF px = c.at(x, y);
        // Each call destroys its button after reading the pixel, so no hover or variant state
        // carries over to the next call; the parent stays.
        DestroyWindow(b);
        return px;
    }

    HWND parent_ = nullptr;
};

// At 144 DPI, 5 × 144 / 96 = 7.5, which scale gives as 8, and a row is 51 pixels. A DPI of 72 is
// raised to 96, where scale returns each value unchanged and the small font is 12 pixels tall.
TEST_F(Kit, ScaleFollowsTheDpiAndNeverGoesBelow96) {
    ui::init_fonts(144);
    EXPECT_EQ(ui::scale(5), 8);
    EXPECT_EQ(ui::row_height(), 51);
    ui::init_fonts(72);
    EXPECT_EQ(ui::dpi(), 96);
    for (int v : {0, 1, 5, 37, 880}) EXPECT_EQ(ui::scale(v), v);
    LOGFONTW lf = {};
    GetObjectW(ui::f_small(), sizeof(lf), &lf);
    EXPECT_EQ(lf.lfHeight, -12);
}

TEST_F(Kit, FontCacheRoundsSizesAndIsBounded) {
    // Sizes 7 and 2 both return the same handle as size 6; size 1000 gives a 320-pixel font that
    // keeps its 700 weight.
    EXPECT_EQ(ui::get_font(7, 400), ui::get_font(6, 400));
    EXPECT_EQ(ui::get_font(2, 400), ui::get_font(6, 400));
    LOGFONTW lf = {};
    GetObjectW(ui::get_font(1000, 700), sizeof(lf), &lf);
    EXPECT_EQ(lf.lfHeight, -320);
    EXPECT_EQ(lf.lfWeight, 700);
    ui::init_fonts(96);  // empties the cache
    EXPECT_TRUE(ui::g_big.empty());
    // Sizes 6, 8, … 132 in two weights make exactly 128 distinct fonts, which fill the cache
    // without flushing it.
    for (int i = 0; i < 128; ++i) ui::get_font(6 + 2 * (i % 64), i < 64 ? 400 : 700);
    EXPECT_EQ(ui::g_big.size(), 128u);
    ui::get_font(200, 900);  // the 129th distinct font flushes the cache first
    EXPECT_EQ(ui::g_big.size(), 1u);
}

TEST_F(Kit, TonesOfExtensionsAndCategories) {
    struct Case {
        const char* ext;
        COLORREF fg;
    };
    // The lookup ignores case ("PDF", "Docx"); an empty extension and the unknown "pdfx" both get
    // the same fallback colour.
    const Case exts[] = {{"pdf", RGB(168, 38, 28)},  {"PDF", RGB(168, 38, 28)},  {"Docx", RGB(31, 78, 140)},
                         {"dps", RGB(150, 64, 4)},   {"et", RGB(36, 99, 59)},    {"log", RGB(92, 81, 64)},
                         {"gz", RGB(91, 60, 120)},   {"webp", RGB(14, 100, 108)}, {"wav", RGB(150, 48, 104)},
                         {"", RGB(107, 87, 58)},     {"pdfx", RGB(107, 87, 58)}};
    for (const Case& c : exts) EXPECT_EQ(ui::ext_tone(c.ext).fg, c.fg) << c.ext;
    EXPECT_EQ(ui::ext_tone("pdf").bg, RGB(249, 214, 207));
    EXPECT_EQ(ui::category_tone("课件").fg, RGB(150, 70, 0));
    EXPECT_EQ(ui::category_tone("参考文献").bg, RGB(216, 236, 216));
    EXPECT_EQ(ui::category_tone("草稿").fg, ui::category_tone("未分类").fg);
    EXPECT_EQ(ui::category_tone("草稿").bg, RGB(239, 226, 200));
}

TEST_F(Kit, ButtonFacesAndBordersByKindAndState) {
    // The middle of the 100 × 30 button and the middle of its top row.
    const int mx = 50, my = 15;  // the face
    const int bx = 50, by = 0;   // the top border
    EXPECT_EQ(draw(ui::Normal, 0, false, false, mx, my), ui::C.surface);
    EXPECT_EQ(draw(ui::Normal, 0, true, false, mx, my), ui::C.hover);
    EXPECT_EQ(draw(ui::Normal, ODS_SELECTED, true, false, mx, my), ui::C.pressed);
    // A disabled face has a fixed colour, even while the button is marked hot.
    EXPECT_EQ(draw(ui::Normal, ODS_DISABLED, true, false, mx, my), RGB(240, 226, 198));
    EXPECT_EQ(draw(ui::Primary, 0, false, false, mx, my), ui::C.accent);
    EXPECT_EQ(draw(ui::Primary, 0, true, false, mx, my), ui::C.accent_hot);
    EXPECT_EQ(draw(ui::Primary, 0, false, false, bx, by), ui::C.border);
    // A ghost shows nothing until hovered, but a disabled one has a frame.
    EXPECT_EQ(draw(ui::Ghost, 0, false, false, mx, my), ui::C.bg);
    EXPECT_EQ(draw(ui::Ghost, 0, false, false, bx, by), ui::C.bg);
    EXPECT_EQ(draw(ui::Ghost, ODS_DISABLED, false, false, bx, by), RGB(201, 186, 158));
    // Pills: pressed before active before hover; the corners show the window.
    EXPECT_EQ(draw(ui::Pill, 0, true, true, mx, my), ui::C.accent);
    EXPECT_EQ(draw(ui::Pill, ODS_SELECTED, true, true, mx, my), ui::C.pressed);
    EXPECT_EQ(draw(ui::Pill, 0, true, false, mx, my), RGB(255, 248, 230));
    // Pixel (1, 1) lies outside the pill's rounded outline. It reads C.bg and not the sentinel, so
    // the pill paints its corners itself.
    EXPECT_EQ(draw(ui::Pill, 0, false, false, 1, 1), ui::C.bg);
}

TEST_F(Kit, PillTextShrinksToFitBetweenTheRoundEnds) {
    // The label is long for a 97-pixel pill. MoveWindow sets the size the draw call reads from the
    // window, matching the canvas.
    HWND p = ui::create_pill(parent_, 1, L"‹ 返回日程", 36, 97, 39);
    MoveWindow(p, 0, 0, 97, 39, FALSE);
    Canvas c(97, 39, kSentinel);
    draw_onto(p, c, 0);
    // The rounded ends keep their face colour: no glyph runs into them.
    for (int y = 12; y < 27; ++y) {
        EXPECT_EQ(c.at(6, y), ui::C.surface) << y;
        EXPECT_EQ(c.at(90, y), ui::C.surface) << y;
    }
    DestroyWindow(p);
}

TEST_F(Kit, RoundRectDrawsCapsulesAndNothingWhenEmpty) {
    Canvas c(60, 20, kSentinel);
    // One rectangle has zero width and one has zero height. Neither may paint, which the scan
    // across row 10 checks.
    ui::round_rect(c.dc(), RECT{10, 10, 10, 20}, 5, ui::C.accent, ui::C.border, 1);
    ui::round_rect(c.dc(), RECT{0, 0, 60, 0}, 5, ui::C.accent, ui::C.border, 1);
    for (int x = 0; x < 60; x += 5) EXPECT_EQ(c.at(x, 10), kSentinel);
    // A radius of 50 is larger than the 20-pixel height, which gives a capsule: its middle and
    // left end at (3, 10) are filled, and the corner pixels keep the sentinel.
    ui::round_rect(c.dc(), c.rect(), 50, ui::C.accent, CLR_NONE, 0);
    EXPECT_EQ(c.at(30, 10), ui::C.accent);
    EXPECT_EQ(c.at(0, 0), kSentinel);
    EXPECT_EQ(c.at(59, 19), kSentinel);
    EXPECT_EQ(c.at(3, 10), ui::C.accent);
}

TEST_F(Kit, CourseRowDotColourFollowsTheStatus) {
    struct Case {
        const char* status;
        COLORREF dot;
    };
    // A status the table does not list, such as the empty one, gets the same green dot as 进行中.
    const Case cases[] = {{"已归档", RGB(91, 60, 120)}, {"已结课", ui::C.text_faint}, {"进行中", ui::C.good}, {"", ui::C.good}};
    for (const Case& k : cases) {
        Canvas c(240, 40, ui::C.surface);
        ui::CourseItem item{L"线性代数", L"2025 秋", L"3", k.status};
        ui::draw_course_item(c.dc(), c.rect(), item, false, false);
        // The dot is sampled at x = 5 + 12 + 3 = 20 and y = 20, the vertical middle of the
        // 40-pixel row.
        EXPECT_EQ(c.at(5 + 12 + 3, 20), k.dot) << k.status;
    }
    Canvas sel(240, 40, ui::C.surface);
    ui::draw_course_item(sel.dc(), sel.rect(), ui::CourseItem{L"线性代数", L"", L"", "进行中"}, true, false);
    // At x = 8 a selected row shows the accent colour, and a hot row shows the hover colour.
    EXPECT_EQ(sel.at(8, 20), ui::C.accent);
    Canvas hot(240, 40, ui::C.surface);
    ui::draw_course_item(hot.dc(), hot.rect(), ui::CourseItem{L"线性代数", L"", L"", "进行中"}, false, true);
    EXPECT_EQ(hot.at(8, 20), ui::C.hover);
}

}  // namespace
