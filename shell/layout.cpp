/*
 * Places and paints the main window's frame. LayoutUI puts the header pills in place, shows only
 * the controls of the current page (g_page 0 home, 1 files, 2 timetable), and sizes that page's
 * controls from the geometry helpers at the current DPI. PaintMain fills the background and paints
 * the header title and subtitle, a progress strip while a task runs, and then either the rims
 * around the visible lists or the home page. paint_header reads the same pill_layout as
 * layout_pills, so the header text stops where the pills begin. TextAt and Chevron are the shared
 * drawing helpers for a baseline-placed, ellipsis-cut line and a two-stroke arrow.
 */
#include "shell/layout.h"

#include <algorithm>
#include <array>

#include "shell/geometry.h"
#include "shell/home.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/preview.h"
#include "shell/tasks.h"
#include "shell/ttwin.h"
#include "shell/ui.h"
#include "shell/tt_state.h"
#include "timetable/edit.h"

namespace {

// Indexed by g_page, which paint_header clamps to 0..2.
const wchar_t* const kPageTitles[3] = {L"本日待做日程", L"课程资料", L"课程表"};

// Null handles are skipped, so a layout pass works before every control exists.
void move(HWND h, const LayoutBox& b) {
    if (h) MoveWindow(h, b.x, b.y, b.w, b.h, TRUE);
}

void show(HWND h, bool visible) {
    if (h) ShowWindow(h, visible ? SW_SHOW : SW_HIDE);
}

// The metrics are set before the move, so the repaint that MoveWindow(TRUE) asks for already uses
// the new size.
void place_pill(HWND pill, const LayoutBox& b, int font_px) {
    if (!pill) return;
    ui::set_pill_metrics(pill, font_px, b.w, b.h);
    move(pill, b);
}

void layout_pills(int w, int h) {
    PillLayout p = pill_layout(w, h, ui::dpi());
    place_pill(g_pillTools, p.tools, p.font_px);
    place_pill(g_pillImport, p.import_tt, p.font_px);
    place_pill(g_pillFiles, p.files, p.font_px);
    place_pill(g_pillStop, p.stop, p.font_px);
    place_pill(g_pillHome, p.back, p.font_px);
    // The stop pill only shows while a task is busy, and the back pill shows on every page but
    // home.
    show(g_pillStop, g_busy);
    show(g_pillHome, g_page != 0);
}

void layout_files_page(int w, int h) {
    FilesPage p = files_page(w, h, ui::dpi(), ui::button_width(g_btnSearch), ui::button_width(g_btnReset));
    move(g_lblCourse, p.label);
    move(g_courseList, p.course_list);
    move(g_searchPanel, p.search_panel);
    move(g_searchEdit, p.search_edit);
    move(g_btnSearch, p.search_btn);
    move(g_btnReset, p.reset_btn);
    move(g_scopeCombo, p.scope);
    move(g_typeCombo, p.type);
    const bool preview = PreviewShown();
    // With the preview shown, the file list's box is split between the list and the preview;
    // otherwise the preview gets an empty box and is told to hide.
    if (preview) {
        PreviewSplit s = preview_split(p.file_list, ui::dpi(), ui::button_width(g_btnPrevHit),
                                       ui::button_width(g_btnNextHit));
        move(g_fileList, s.list);
        LayoutPreview(s, true);
    } else {
        move(g_fileList, p.file_list);
        LayoutPreview({}, false);
    }
    // Column widths depend on the list's width, so they are fitted again after every move.
    AdjustColumns();
}

void layout_timetable_page(int w, int h) {
    // The nine timetable buttons' natural widths go to the layout, which also decides for each
    // button whether it is shown.
    std::array<int, 9> widths{};
    for (size_t i = 0; i < widths.size(); ++i) widths[i] = ui::button_width(g_ttButtons[i]);
    TimetablePage p = timetable_page(w, h, ui::dpi(), widths);
    for (size_t i = 0; i < widths.size(); ++i) {
        move(g_ttButtons[i], p.buttons[i]);
        show(g_ttButtons[i], p.shown[i]);
    }
    move(g_ttView, p.view);
}

std::wstring header_subtitle() {
    // The timetable page names its week; the other pages name a day from the term, whether a
    // timetable is loaded and the selected date.
    if (g_page == 2) return ttwin::week_label();
    return tt::day_header_text(g_term, !g_ttEntries.empty(), HomeSelDate());
}

void paint_rim(HDC dc, HWND control) {
    if (!control || !IsWindowVisible(control)) return;
    RECT r;
    GetWindowRect(control, &r);
    // The screen rectangle is mapped into the main window's client coordinates; with a count of 2,
    // the RECT is read as two POINTs.
    MapWindowPoints(nullptr, g_hwnd, reinterpret_cast<POINT*>(&r), 2);
    // One pixel outside the control, so the rim is drawn around it and not under it.
    InflateRect(&r, 1, 1);
    ui::round_rect(dc, r, ui::scale(5), ui::C.border, CLR_NONE, 0);
}

void paint_header(HDC dc, int w, int h) {
    using ui::scale;
    HeaderScale s = header_scale(w, h, ui::dpi());
    HeaderText ht = header_text(w, h, ui::dpi());
    PillLayout pills = pill_layout(w, h, ui::dpi());
    int x = ht.x0 + s.L(54);
    // On pages with the back pill, the text starts at least 16 scaled pixels right of it.
    if (g_page != 0) x = std::max(pills.back.right() + scale(16), x);
    // The subtitle shares its line with the pills and stops before them.
    int maxw = std::max(0, (g_busy ? pills.stop.x : pills.files.x) - scale(12) - x);
    TextAt(dc, header_subtitle(), x, ht.subtitle_base, ui::get_font(header_subtitle_px(s), 400),
           ui::C.text_muted, maxw);
    TextAt(dc, kPageTitles[std::clamp(g_page, 0, 2)], x, ht.title_base, ui::get_font(header_title_px(s), 700),
           ui::C.text, 0);
    if (g_page != 0) {
        // A one-pixel rule two scaled pixels above the header's bottom, inset 14 scaled pixels
        // from each side.
        int H = HeaderH(w, h);
        ui::fill(dc, RECT{scale(14), H - scale(2), w - scale(14), H - scale(2) + 1}, ui::C.rule);
    }
}

}  // namespace

int HeaderH(int w, int h) { return header_height(w, h, ui::dpi()); }

// Every page's controls are shown or hidden on each pass; the preview stays hidden except on the
// files page.
void LayoutUI(int w, int h) {
    layout_pills(w, h);
    bool files = g_page == 1, timetable = g_page == 2;
    for (HWND b : g_ttButtons) show(b, timetable);
    show(g_ttView, timetable);
    for (HWND c : {g_lblCourse, g_courseList, g_searchPanel, g_btnSearch, g_btnReset, g_scopeCombo,
                   g_typeCombo, g_fileList})
        show(c, files);
    if (files) layout_files_page(w, h);
    else LayoutPreview({}, false);
    if (timetable) layout_timetable_page(w, h);
}

// The font, text colour and background mode are restored before returning, so the caller's DC is
// left as it was.
void TextAt(HDC dc, const std::wstring& text, int x, int y, HFONT font, COLORREF color, int maxw) {
    if (text.empty()) return;
    HGDIOBJ old_font = SelectObject(dc, font);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    COLORREF old_color = SetTextColor(dc, color);
    int old_mode = SetBkMode(dc, TRANSPARENT);
    std::wstring out = text;
    auto width = [dc](const std::wstring& t) {
        SIZE sz = {0, 0};
        GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &sz);
        return static_cast<int>(sz.cx);
    };
    // Example: maxw 100 and a text 130 wide; characters come off the end one at a time until text
    // plus "…" is at most 100. If nothing fits, only "…" is drawn. A maxw of 0 never cuts.
    if (maxw > 0 && width(out) > maxw) {
        while (!out.empty() && width(out + L"…") > maxw) out.pop_back();
        out += L"…";
    }
    // Subtracting the ascent turns the top-aligned output into a baseline at y.
    TextOutW(dc, x, y - tm.tmAscent, out.c_str(), static_cast<int>(out.size()));
    SetBkMode(dc, old_mode);
    SetTextColor(dc, old_color);
    SelectObject(dc, old_font);
}

// Example: a 20×20 rectangle gives dx 4 and dy 6. The points (cx+4,cy−6), (cx−4,cy), (cx+4,cy+6)
// point left, and the pen is max(2, 3) = 3 wide. Rectangles under 4 pixels on either side draw
// nothing.
void Chevron(HDC dc, const RECT& r, bool left, COLORREF color) {
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w < 4 || h < 4) return;
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    int dx = static_cast<int>(0.22 * w), dy = static_cast<int>(0.3 * h);
    if (!left) dx = -dx;
    POINT pts[3] = {{cx + dx, cy - dy}, {cx - dx, cy}, {cx + dx, cy + dy}};
    HPEN pen = CreatePen(PS_SOLID, std::max(2, static_cast<int>(0.16 * h)), color);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    Polyline(dc, pts, 3);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

void PaintMain(HDC dc, int w, int h) {
    ui::fill(dc, RECT{0, 0, w, h}, ui::C.bg);
    // The calendar is set before the header reads the selected date from it.
    HomeInitCalendar();
    paint_header(dc, w, h);
    // g_progress is a percentage, and a negative value draws no strip. Example: w 800 and progress
    // 37 give a strip 296 pixels wide and 3 scaled pixels tall along the top.
    if (g_busy && g_progress >= 0) {
        int pw = static_cast<int>(w * g_progress / 100.0 + 0.5);
        if (pw > 0) ui::fill(dc, RECT{0, 0, pw, ui::scale(3)}, ui::C.accent);
    }
    // paint_rim skips hidden controls, so each page gets rims only around its own lists.
    if (g_page != 0) {
        paint_rim(dc, g_courseList);
        paint_rim(dc, g_fileList);
        paint_rim(dc, g_ttView);
    } else {
        PaintHome(dc, w, h);
    }
}
