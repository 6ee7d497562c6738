/*
 * Shared drawing helpers for the shell: DPI-scaled fonts, GDI shape and text primitives,
 * owner-drawn buttons and pills, the framed search panel, course list rows and character-level
 * text wrapping. init_fonts builds a fixed set of fonts for the current DPI and must run before
 * the f_* getters return anything, while get_font supplies fonts of any pixel size from a bounded
 * cache. create_button stores each button's kind in its user data and subclasses it so hover state
 * lands in g_btn_hot. The parent's WM_DRAWITEM handling calls draw_button, which reads that state
 * and any pill metrics from g_pill. Both maps are keyed by window handle and cleared on
 * WM_NCDESTROY.
 */
#include "shell/ui.h"

#include "shell/geometry.h"

#include <algorithm>
#include <vector>

namespace ui {

// 96 is the unscaled baseline; init_fonts never sets anything lower.
int g_dpi = 96;
HFONT g_f_normal = nullptr, g_f_medium = nullptr, g_f_bold = nullptr, g_f_small = nullptr,
      g_f_mono = nullptr;
// get_font's cache, keyed by size*10 + weight/100; g_btn_hot holds 1 while the pointer is over a
// button, and g_pill holds each pill's metrics and active state.
std::map<int, HFONT> g_big;
std::map<HWND, int> g_btn_hot;
std::map<HWND, PillM> g_pill;

namespace {

// Once this many fonts are cached the whole cache is flushed, which also deletes every handle
// get_font gave out before.
constexpr size_t kMaxCachedFonts = 128;

struct FontSearch {
    const wchar_t* face;
    bool found;
};

// Returning 0 stops the enumeration at the first face whose name matches, ignoring case.
int CALLBACK FontEnumProc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM lp) {
    auto* s = reinterpret_cast<FontSearch*>(lp);
    if (lstrcmpiW(lf->lfFaceName, s->face) == 0) {
        s->found = true;
        return 0;
    }
    return 1;
}

// Faces are tried in order, with a fallback when neither of the first two is installed; the check
// runs on every call.
const wchar_t* ui_face() {
    if (font_exists(L"Microsoft YaHei UI")) return L"Microsoft YaHei UI";
    if (font_exists(L"微软雅黑")) return L"微软雅黑";
    return L"Segoe UI";
}

// A negative height asks GDI for that character height in pixels, scaled here from the design size
// for the current DPI.
HFONT mk(const wchar_t* face, int size, int weight, bool fixed) {
    return CreateFontW(-scale(size), 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, fixed ? FIXED_PITCH : 0, face);
}

LRESULT CALLBACK BtnProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    switch (msg) {
    case WM_MOUSEMOVE: {
        // While the button holds the mouse (pressed), moves outside it arrive
        // too: it is hot only with the pointer over it.
        RECT rc;
        GetClientRect(h, &rc);
        POINT pt = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        int inside = PtInRect(&rc, pt) ? 1 : 0;
        // operator[] inserts 0 for a button not seen before, so its first move inside counts as a
        // change.
        if (g_btn_hot[h] != inside) {
            g_btn_hot[h] = inside;
            // TME_LEAVE is requested only on entering; that request is what makes WM_MOUSELEAVE
            // arrive to clear the state.
            if (inside) {
                TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, h, 0};
                TrackMouseEvent(&tme);
            }
            InvalidateRect(h, nullptr, FALSE);
        }
        break;
    }
    case WM_MOUSELEAVE:
        g_btn_hot[h] = 0;
        InvalidateRect(h, nullptr, FALSE);
        break;
    // Removes the per-window entries so a later window reusing the handle starts clean.
    case WM_NCDESTROY:
        g_btn_hot.erase(h);
        g_pill.erase(h);
        break;
    }
    return DefSubclassProc(h, msg, wp, lp);
}

struct BtnLook {
    COLORREF face, border, text;
};

// Disabled looks use fixed colours; otherwise pressed wins over active and active over hover. A
// Ghost button at rest has no face or border, so the background fill in draw_button shows through.
BtnLook button_look(int kind, bool disabled, bool pressed, bool active, bool hover) {
    const COLORREF none = CLR_NONE;
    switch (kind) {
    case Primary:
        if (disabled) return {RGB(230, 211, 176), RGB(181, 166, 140), C.text_faint};
        return {pressed ? C.accent_down : hover ? C.accent_hot : C.accent, C.border, RGB(26, 18, 0)};
    case Ghost:
        if (disabled) return {RGB(240, 226, 198), RGB(201, 186, 158), C.text_faint};
        return {pressed ? C.pressed : hover ? C.hover : none, none, C.text};
    case Pill:
        if (disabled) return {RGB(240, 226, 198), RGB(181, 166, 140), C.text_faint};
        return {pressed ? C.pressed : active ? C.accent : hover ? RGB(255, 248, 230) : C.surface,
                C.border, C.text};
    default:
        if (disabled) return {RGB(240, 226, 198), RGB(181, 166, 140), C.text_faint};
        return {pressed ? C.pressed : hover ? C.hover : C.surface, C.border, C.text};
    }
}

// The pill font, made smaller where the text would not fit between the
// rounded ends (the back pill's text is wider than its width at every scale).
HFONT fitted_pill_font(HDC dc, const std::wstring& text, int px, int room) {
    // Shrinks in steps of 2 pixels while the text is wider than room, stopping at 8 or below;
    // get_font rounds sizes down to even, so a start of 15 is drawn at 14.
    HFONT f = get_font(px, 600);
    while (px > 8 && text_width(dc, text, f) > room) {
        px -= 2;
        f = get_font(px, 600);
    }
    return f;
}

// Created on the first WM_CTLCOLOREDIT and kept, because the brush returned for that message must
// stay valid after it returns.
HBRUSH g_panel_edit_brush = nullptr;

// The magnifier left of the search edit, inside the panel: the main window
// cannot paint there, as the panel covers it.
void paint_magnifier(HDC dc, const RECT& panel) {
    // A circle centred scale(17) in from the panel's left edge, with the handle running down and
    // right from its lower right.
    int cx = panel.left + scale(17), cy = (panel.top + panel.bottom) / 2, rad = scale(5);
    HPEN pen = CreatePen(PS_SOLID, std::max(2, scale(2)), C.text_faint);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, cx - rad, cy - rad - 1, cx + rad, cy + rad - 1);
    MoveToEx(dc, cx + rad - scale(2), cy + rad - scale(2), nullptr);
    LineTo(dc, cx + rad + scale(3), cy + rad + scale(3));
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

LRESULT CALLBACK PanelProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wp);
        // The transparent background and the surface brush make the edit blend into the panel face
        // painted in WM_PAINT.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, C.text);
        if (!g_panel_edit_brush) g_panel_edit_brush = CreateSolidBrush(C.surface);
        return reinterpret_cast<LRESULT>(g_panel_edit_brush);
    }
    case WM_COMMAND:
        // The frame shows whether the edit has the focus: repaint it when that changes.
        if (HIWORD(wp) == EN_SETFOCUS || HIWORD(wp) == EN_KILLFOCUS) InvalidateRect(h, nullptr, FALSE);
        // The window behind the panel follows the typing.
        if (HIWORD(wp) == EN_CHANGE) SendMessageW(GetParent(h), WM_COMMAND, wp, lp);
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        // The panel's first child is taken as the search edit; the frame turns accent-coloured
        // while it has focus.
        bool focused = GetFocus() != nullptr && GetFocus() == GetWindow(h, GW_CHILD);
        round_rect(dc, rc, scale(5), C.surface, focused ? C.accent_down : C.border, frame_width());
        paint_magnifier(dc, rc);
        EndPaint(h, &ps);
        return 0;
    }
    }
    return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

bool font_exists(const wchar_t* face) {
    LOGFONTW lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    // The face is copied into the LOGFONTW, cut to LF_FACESIZE, so the enumeration lists only that
    // family.
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    FontSearch s = {face, false};
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &lf, reinterpret_cast<FONTENUMPROCW>(FontEnumProc),
                        reinterpret_cast<LPARAM>(&s), 0);
    ReleaseDC(nullptr, dc);
    return s.found;
}

void init_fonts(int new_dpi) {
    // Fonts from an earlier call are freed first, so this can run again after a DPI change.
    if (g_f_normal) free_fonts();
    g_dpi = std::max(new_dpi, 96);
    const wchar_t* face = ui_face();
    g_f_normal = mk(face, 14, 400, false);
    g_f_medium = mk(face, 14, 600, false);
    g_f_bold = mk(face, 14, 700, false);
    g_f_small = mk(face, 12, 400, false);
    g_f_mono = mk(L"Consolas", 13, 400, true);
}

void free_fonts() {
    // Handles are set to null after deletion, so a later free_fonts or init_fonts finds nothing
    // left to delete.
    for (HFONT* f : {&g_f_normal, &g_f_medium, &g_f_bold, &g_f_small, &g_f_mono}) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
    for (auto& kv : g_big)
        if (kv.second) DeleteObject(kv.second);
    g_big.clear();
}

HFONT get_font(int px, int weight) {
    // Size is clamped to 6..320 and rounded down to even to keep the cache small: px 13 at weight
    // 600 becomes size 12 with key 126. Unlike mk, px is taken as pixels without DPI scaling.
    int size = std::max(std::min(px, 320), 6) & ~1;
    int key = size * 10 + weight / 100;
    auto it = g_big.find(key);
    if (it != g_big.end() && it->second) return it->second;
    const wchar_t* face = ui_face();
    // Flushing deletes fonts that callers may still hold, so a returned handle is meant for
    // immediate use, not for keeping.
    if (g_big.size() >= kMaxCachedFonts) {
        for (auto& kv : g_big)
            if (kv.second) DeleteObject(kv.second);
        g_big.clear();
    }
    HFONT f = CreateFontW(-size, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, face);
    g_big[key] = f;
    return f;
}

int dpi() { return g_dpi; }

int scale(int v) { return scale_at(g_dpi, v); }

int row_height() { return file_row_height(g_dpi); }

// Rounds the DPI ratio: 96 gives 1 and 144 gives 2.
int frame_width() { return std::max(1, static_cast<int>(g_dpi / 96.0 + 0.5)); }

HFONT f_normal() { return g_f_normal; }
HFONT f_medium() { return g_f_medium; }
HFONT f_bold() { return g_f_bold; }
HFONT f_small() { return g_f_small; }
HFONT f_mono() { return g_f_mono; }

void fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void round_rect(HDC dc, const RECT& r, int radius, COLORREF fill_c, COLORREF border, int bw) {
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    // The radius is capped at half the shorter side so the corners never overlap.
    radius = std::min({radius, h / 2, w / 2});
    int d = 2 * radius;
    // One extra pixel right and below, because CreateRoundRectRgn leaves out the right and bottom
    // edges.
    HRGN shape = CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, d, d);
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 only when a clip region exists; the old clip is restored afterwards, or
    // cleared when there was none, so the caller's clipping is unchanged.
    bool had_clip = GetClipRgn(dc, saved) == 1;
    SelectClipRgn(dc, shape);
    if (fill_c != CLR_NONE) fill(dc, r, fill_c);
    SelectClipRgn(dc, had_clip ? saved : nullptr);
    DeleteObject(shape);
    DeleteObject(saved);
    if (border != CLR_NONE && bw > 0) {
        // PS_INSIDEFRAME keeps the whole border width inside r.
        HPEN pen = CreatePen(PS_INSIDEFRAME, bw, border);
        HGDIOBJ old_pen = SelectObject(dc, pen);
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        RoundRect(dc, r.left, r.top, r.right, r.bottom, d, d);
        SelectObject(dc, old_brush);
        SelectObject(dc, old_pen);
        DeleteObject(pen);
    }
}

void draw_text(HDC dc, const std::wstring& text, const RECT& r, COLORREF c, HFONT font, UINT format) {
    // Empty text draws nothing; a null font falls back to the normal font, and mode, colour and
    // font are all restored afterwards.
    if (text.empty()) return;
    int old_mode = SetBkMode(dc, TRANSPARENT);
    COLORREF old_color = SetTextColor(dc, c);
    HGDIOBJ old_font = SelectObject(dc, font ? font : g_f_normal);
    RECT rc = r;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
    SelectObject(dc, old_font);
    SetTextColor(dc, old_color);
    SetBkMode(dc, old_mode);
}

int text_width(HDC dc, const std::wstring& text, HFONT font) {
    HGDIOBJ old_font = SelectObject(dc, font ? font : g_f_normal);
    SIZE sz = {0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
    SelectObject(dc, old_font);
    return sz.cx;
}

void draw_badge(HDC dc, const RECT& r, const std::wstring& text, Tone tone, HFONT font) {
    if (text.empty()) return;
    HFONT f = font ? font : (g_f_small ? g_f_small : g_f_normal);
    // Text width plus scale(7) on each side, never wider than r; the badge is scale(21) high,
    // centred vertically in r, with fully round ends.
    int w = std::min(text_width(dc, text, f) + 2 * scale(7), static_cast<int>(r.right - r.left));
    int h = scale(21);
    int top = r.top + (r.bottom - r.top - h) / 2;
    RECT b = {r.left, top, r.left + w, top + h};
    round_rect(dc, b, h / 2, tone.bg, CLR_NONE, 0);
    draw_text(dc, text, b, tone.fg, f, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

namespace {

int fitted_width(HWND dc_owner, const std::wstring& text, int min_w) {
    HDC dc = GetDC(dc_owner);
    // Measured in the medium font, which draw_button uses for non-pill buttons, plus scale(16) on
    // each side, and never below min_w.
    int w = text_width(dc, text, g_f_medium) + 2 * scale(16);
    ReleaseDC(dc_owner, dc);
    return std::max(w, min_w);
}

}  // namespace

HWND create_button(HWND parent, int id, const std::wstring& text, BtnKind kind, int height, int min_w) {
    int w = fitted_width(parent, text, min_w);
    // A height of zero or less means the default scale(30).
    if (height <= 0) height = scale(30);
    auto inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    HWND b = CreateWindowExW(0, L"BUTTON", text.c_str(),
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_NOTIFY | BS_OWNERDRAW, 0, 0, w,
                             height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst,
                             nullptr);
    if (b) {
        // The kind goes into the window's user data, where draw_button reads it back.
        SetWindowLongPtrW(b, GWLP_USERDATA, kind);
        SetWindowSubclass(b, BtnProc, 1, 0);
    }
    return b;
}

// With BS_NOTIFY a quick second click arrives as BN_DOUBLECLICKED, so both codes count as a click.
bool is_click(int code) { return code == BN_CLICKED || code == BN_DOUBLECLICKED; }

void draw_button(HWND button, const DRAWITEMSTRUCT* dis) {
    int kind = static_cast<int>(GetWindowLongPtrW(button, GWLP_USERDATA));
    // Hover is ignored on disabled buttons.
    bool hot = g_btn_hot[button] != 0;
    bool pressed = (dis->itemState & ODS_SELECTED) != 0;
    bool disabled = (dis->itemState & ODS_DISABLED) != 0;
    bool hover = hot && !disabled;
    wchar_t buf[256] = {};
    GetWindowTextW(button, buf, 256);
    std::wstring text = buf;

    HDC dc = dis->hDC;
    RECT r = dis->rcItem;
    // The corners outside the rounded shape are filled with the page background first.
    fill(dc, r, C.bg);
    auto pill = g_pill.find(button);
    bool active = pill != g_pill.end() && pill->second.active;
    BtnLook look = button_look(kind, disabled, pressed, active, hover);
    int bw = look.border == CLR_NONE ? 0 : frame_width();
    HFONT font = g_f_medium;
    int radius = scale(5);
    if (kind == Pill) {
        radius = (r.bottom - r.top) / 2;
        // Falls back to 16 pixels when a pill has no metrics or a stored size below 1; the room
        // for text is the width less one radius, half a radius at each rounded end.
        int px = pill != g_pill.end() && pill->second.font_px >= 1 ? pill->second.font_px : 16;
        font = fitted_pill_font(dc, text, px, (r.right - r.left) - radius);
    }
    round_rect(dc, r, radius, look.face, look.border, bw);
    draw_text(dc, text, r, look.text, font, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    draw_focus(dc, r, dis->itemState, scale(3));
}

void draw_focus(HDC dc, const RECT& r, UINT state, int inset) {
    // Skipped without focus, or when the system hides focus cues.
    if (!(state & ODS_FOCUS) || (state & ODS_NOFOCUSRECT)) return;
    RECT f = r;
    InflateRect(&f, -inset, -inset);
    SetTextColor(dc, C.text);
    SetBkColor(dc, C.surface);
    DrawFocusRect(dc, &f);
}

// Keeps height and position and changes only the width to fit the text, which is read up to 255
// characters.
void refit_button(HWND button, int min_w) {
    if (!button) return;
    wchar_t buf[256] = {};
    GetWindowTextW(button, buf, 256);
    RECT r;
    GetWindowRect(button, &r);
    SetWindowPos(button, nullptr, 0, 0, fitted_width(button, buf, min_w), r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int button_width(HWND button) {
    RECT r;
    if (!GetWindowRect(button, &r)) return 0;
    return r.right - r.left;
}

HWND create_pill(HWND parent, int id, const std::wstring& text, int font_px, int min_w, int height) {
    HWND p = create_button(parent, id, text, Pill, height <= 0 ? scale(30) : height, min_w);
    // A new pill starts inactive, with its font size, minimum width and height stored together.
    if (p) g_pill[p] = PillM{font_px, min_w, height, false};
    return p;
}

void set_pill_metrics(HWND pill, int font_px, int min_w, int height) {
    // operator[] creates metrics for a handle not yet in the map.
    PillM& m = g_pill[pill];
    m.font_px = font_px;
    m.min_width = min_w;
    m.height = height;
}

// Only stores the state; the caller repaints the pill to show it.
void set_pill_variant(HWND pill, bool active) { g_pill[pill].active = active; }

bool register_panel(HINSTANCE inst) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PanelProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = panel_class();
    RegisterClassW(&wc);
    return true;
}

const wchar_t* panel_class() { return L"QuillfolioPanel"; }

void draw_course_item(HDC dc, const RECT& r, const CourseItem& item, bool selected, bool hot) {
    RECT q = r;
    InflateRect(&q, -scale(5), -scale(3));
    if (selected || hot)
        round_rect(dc, q, scale(5), selected ? C.accent : C.hover, CLR_NONE, 0);

    int cy = (q.top + q.bottom) / 2;
    int cx = q.left + scale(12) + scale(3);
    int rad = scale(4);
    // Two particular status values get their own dot colours; any other status gets the good
    // colour.
    COLORREF dot = item.status == "已归档"   ? RGB(91, 60, 120)
                   : item.status == "已结课" ? C.text_faint
                                              : C.good;
    HPEN pen = CreatePen(PS_SOLID, 1, dot);
    HBRUSH brush = CreateSolidBrush(dot);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    Ellipse(dc, cx - rad, cy - rad, cx + rad, cy + rad);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brush);
    DeleteObject(pen);

    int bw = 0;
    if (!item.badge.empty()) {
        // The badge is right-aligned, and its width bw is kept free of the title.
        bw = text_width(dc, item.badge, g_f_small) + scale(12);
        int hh = scale(18) / 2;
        RECT b = {q.right - scale(4) - bw, cy - hh, q.right - scale(4), cy + hh};
        round_rect(dc, b, hh, selected ? C.surface : C.course_badge, CLR_NONE, 0);
        draw_text(dc, item.badge, b, selected ? C.text : C.text_muted, g_f_small,
                  DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }

    int x = q.left + scale(12) + scale(14);
    // The title always gets at least scale(20), even when the badge leaves less.
    int right = x + std::max(scale(20), static_cast<int>(q.right) - bw - scale(10) - x);
    const UINT fmt = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (!item.subtitle.empty()) {
        // With a subtitle, course_row_boxes places both lines from the full row and the two line
        // heights; without one the title is centred in the inset row.
        LayoutBox row = {r.left, r.top, r.right - r.left, r.bottom - r.top};
        CourseRowBoxes b = course_row_boxes(row, x, right, line_height(dc, g_f_medium), line_height(dc, g_f_small),
                                            g_dpi);
        draw_text(dc, item.title, to_rect(b.title), C.text, g_f_medium, fmt);
        draw_text(dc, item.subtitle, to_rect(b.subtitle), selected ? C.on_accent_muted : C.text_faint, g_f_small,
                  fmt);
    } else {
        draw_text(dc, item.title, RECT{x, q.top, right, q.bottom}, C.text, g_f_medium, fmt);
    }
}

int line_height(HDC dc, HFONT font) {
    HGDIOBJ old_font = SelectObject(dc, font ? font : g_f_normal);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old_font);
    return tm.tmHeight;
}

std::vector<std::wstring> wrap_lines(HDC dc, const std::wstring& text, HFONT font, int width, int max_lines) {
    std::vector<std::wstring> out;
    // Empty text, no lines allowed or no width gives an empty list.
    if (text.empty() || max_lines < 1 || width < 1) return out;
    HGDIOBJ old_font = SelectObject(dc, font ? font : g_f_normal);
    auto fits = [dc](const std::wstring& t, size_t pos, size_t n, int room) {
        // One extent slot per character, at least one.
        std::vector<int> ends(n > 0 ? n : 1);
        SIZE sz = {};
        int count = 0;
        GetTextExtentExPointW(dc, t.c_str() + pos, static_cast<int>(n), room, &count, ends.data(), &sz);
        // Gives how many characters from pos fit within room pixels.
        return static_cast<size_t>(count);
    };
    size_t pos = 0;
    while (pos < text.size() && static_cast<int>(out.size()) < max_lines) {
        size_t rest = text.size() - pos;
        // Lines break at any character, not at spaces, and take at least one character even when
        // it is wider than the width, so the loop always moves on.
        size_t n = std::max<size_t>(1, fits(text, pos, rest, width));
        bool last = static_cast<int>(out.size()) == max_lines - 1;
        if (last && n < rest) {
            // The last line shows what it can and ends with "…".
            SIZE dots = {};
            GetTextExtentPoint32W(dc, L"…", 1, &dots);
            // On the last allowed line with more text left, only what fits beside the ellipsis is
            // kept: if 10 characters fit the width and 25 remain, about 9 are kept before the "…".
            size_t k = fits(text, pos, rest, std::max(0, width - static_cast<int>(dots.cx)));
            out.push_back(text.substr(pos, k) + L"…");
            pos = text.size();
            break;
        }
        out.push_back(text.substr(pos, n));
        pos += n;
    }
    // The caller's font is restored before returning.
    SelectObject(dc, old_font);
    return out;
}

RECT to_rect(const LayoutBox& b) { return RECT{b.x, b.y, b.right(), b.bottom()}; }

}  // namespace ui
