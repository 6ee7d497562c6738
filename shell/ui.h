// The drawing kit of the window: DPI and fonts, the colour table, GDI
// helpers, colour tones of categories and extensions, and the self-drawn
// buttons, pills and edit panels. UI thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>
#include <vector>

#include "shell/geometry.h"
#include "shell/palette.h"

namespace ui {

using palette::Colors;
using palette::Tone;
inline const Colors& C = palette::kColors;
using palette::kCardOrange;

enum BtnKind : int { Normal = 0, Primary = 1, Ghost = 2, Pill = 3 };

struct PillM {
    int font_px = 16;
    int min_width = 0;
    int height = 0;
    bool active = false;
};

struct CourseItem {
    std::wstring title;
    std::wstring subtitle;
    std::wstring badge;
    std::string status;
};

extern int g_dpi;
extern HFONT g_f_normal, g_f_medium, g_f_bold, g_f_small, g_f_mono;
extern std::map<int, HFONT> g_big;
extern std::map<HWND, int> g_btn_hot;
extern std::map<HWND, PillM> g_pill;

void init_fonts(int dpi);
void free_fonts();
HFONT get_font(int px, int weight);
bool font_exists(const wchar_t* face);

int dpi();
int scale(int v);
int row_height();

HFONT f_normal();
HFONT f_medium();
HFONT f_bold();
HFONT f_small();
HFONT f_mono();

void fill(HDC dc, const RECT& r, COLORREF c);
void round_rect(HDC dc, const RECT& r, int radius, COLORREF fill, COLORREF border, int bw);
void draw_text(HDC dc, const std::wstring& text, const RECT& r, COLORREF c, HFONT font, UINT format);
int text_width(HDC dc, const std::wstring& text, HFONT font);
// The font's line height (ascent plus descent) in pixels.
int line_height(HDC dc, HFONT font);
RECT to_rect(const LayoutBox& b);
// The text broken into lines no wider than width, at most max_lines; a last
// line that cannot hold the rest ends with "…".
std::vector<std::wstring> wrap_lines(HDC dc, const std::wstring& text, HFONT font, int width, int max_lines);
void draw_badge(HDC dc, const RECT& r, const std::wstring& text, Tone tone, HFONT font);

using palette::category_tone;
using palette::ext_tone;

HWND create_button(HWND parent, int id, const std::wstring& text, BtnKind kind, int height, int min_w);
// A WM_COMMAND notification code that is a click: a menu choice or a button
// click, and the second click of a double click (which a button reports as
// BN_DOUBLECLICKED instead of BN_CLICKED).
bool is_click(int code);
void draw_button(HWND button, const DRAWITEMSTRUCT* dis);
// The dotted focus rectangle inside r when the item state has the focus.
void draw_focus(HDC dc, const RECT& r, UINT state, int inset);
// Sizes the button's width to its text in the current fonts, at least min_w.
void refit_button(HWND button, int min_w);
int button_width(HWND button);

HWND create_pill(HWND parent, int id, const std::wstring& text, int font_px, int min_w, int height);
void set_pill_metrics(HWND pill, int font_px, int min_w, int height);
void set_pill_variant(HWND pill, bool active);

bool register_panel(HINSTANCE inst);
const wchar_t* panel_class();

void draw_course_item(HDC dc, const RECT& r, const CourseItem& item, bool selected, bool hot);

// Border width of framed controls: one pixel per 96 DPI, at least one.
int frame_width();

}  // namespace ui
