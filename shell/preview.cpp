/*
 * Draws the preview pane beneath the search hits and keeps it on the selected hit.
 * PreviewFollowSelection records the wanted file id and query and asks the search thread for the
 * text; ShowPreview accepts an answer only when both match, and ready() holds only then, so a late
 * answer for an earlier selection is dropped. g_at picks a snippet among the answer's hits,
 * StepPreview moves it, and update_buttons sets the two buttons and repaints. LayoutPreview places
 * the pane and its buttons from boxes in the main window's client coordinates.
 */
#include "shell/preview.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/utf.h"
#include "shell/layout.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/search_page.h"
#include "shell/ui.h"

HWND g_previewPane = nullptr, g_btnPrevHit = nullptr, g_btnNextHit = nullptr;

namespace {

// The pane's record is a copy from the search thread, found again by the
// file id and the query it was read for.
Preview g_text;
// Zero means no hit is wanted, and ready() is then false.
int64_t g_wantedId = 0;
std::string g_wantedQuery;
bool g_loading = false;
// Index into g_text.hits; reset to 0 on each new request and each accepted answer.
size_t g_at = 0;
PreviewSplit g_place;  // in the main window's client coordinates
// Whether the last LayoutPreview showed the pane; PreviewFollowSelection compares it with
// PreviewShown to lay out again.
bool g_placed = false;

// Null once the list no longer holds the id.
const SearchHit* hit_by_id(int64_t id) {
    for (const SearchHit& h : g_viewHits)
        if (h.file_id == id) return &h;
    return nullptr;
}

// The selected hit, or the first while none is selected.
const SearchHit* selected_hit() {
    if (g_viewHits.empty()) return nullptr;
    // The list row is used as an index into g_viewHits, so rows must follow that vector's order;
    // -1 or an out-of-range row falls back to the first hit.
    auto row = static_cast<int>(SendMessageW(g_fileList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return row >= 0 && static_cast<size_t>(row) < g_viewHits.size() ? &g_viewHits[static_cast<size_t>(row)]
                                                                     : &g_viewHits[0];
}

// False while loading and while g_text still holds an answer for another id.
bool ready() { return !g_loading && g_text.file_id == g_wantedId && g_wantedId != 0; }

// Without hits, or with g_at past them, the beginning of the text is shown instead, when the file
// has one.
const Snippet* current() {
    if (!ready()) return nullptr;
    if (g_at < g_text.hits.size()) return &g_text.hits[g_at];
    return g_text.has_text ? &g_text.start : nullptr;
}

}  // namespace

// With g_at 2 of 7 hits this reads "第 3 / 7 处"; a "+" marks a count that reached kMaxPreviewHits,
// and the page is added only when it is above 0.
std::wstring PreviewInfo() {
    const SearchHit* hit = hit_by_id(g_wantedId);
    std::wstring out = hit ? u16(hit->name) + L" · " : L"";
    if (!ready()) return out + L"正在读取正文…";
    if (!g_text.has_text) return out + L"这个文件没有可预览的正文";
    if (g_text.hits.empty()) return out + L"正文里没有这些词（只在文件名中），下面是正文的开头";
    out += L"第 " + std::to_wstring(g_at + 1) + L" / " + std::to_wstring(g_text.hits.size()) +
           (g_text.hits.size() >= kMaxPreviewHits ? L"+" : L"") + L" 处";
    if (g_text.hits[g_at].page > 0) out += L" · 第 " + std::to_wstring(g_text.hits[g_at].page) + L" 页";
    return out;
}

std::wstring PreviewNote() {
    const SearchHit* hit = hit_by_id(g_wantedId);
    return hit ? u16(hit->index_note) : L"";
}

namespace {

// g_place holds main window coordinates; subtracting the pane's origin makes them pane-local: a
// body at x 216 in a pane at x 200 starts at 16.
RECT pane_rect(const LayoutBox& b) {
    return RECT{b.x - g_place.pane.x, b.y - g_place.pane.y, b.right() - g_place.pane.x, b.bottom() - g_place.pane.y};
}

// The excerpt broken into lines across the body, the terms on the marker and
// the hit itself on the stronger one.
void paint_body(HDC dc, const RECT& body, const Snippet& s) {
    const std::wstring w = u16(s.text);
    if (w.empty()) return;
    // Mark offsets are UTF-8 bytes; the byte prefix is converted to count UTF-16 units, so 6 bytes
    // of 数学 give 2.
    auto at16 = [&](int byte) { return u16(s.text.substr(0, static_cast<size_t>(byte))).size(); };
    struct Range {
        size_t from, to;
        bool focus;
    };
    std::vector<Range> ranges;
    const Mark* focus = s.focus >= 0 && static_cast<size_t>(s.focus) < s.marks.size() ? &s.marks[s.focus] : nullptr;
    for (const Mark& m : merge_marks(s.marks)) {
        // A mark running past the text is skipped rather than read out of range.
        if (static_cast<size_t>(m.start) + static_cast<size_t>(m.length) > s.text.size()) continue;
        // The merged range that contains the focus mark's start gets the stronger marker.
        const bool f = focus && focus->start >= m.start && focus->start < m.start + m.length;
        ranges.push_back({at16(m.start), at16(m.start + m.length), f});
    }
    HFONT font = ui::f_medium();
    HGDIOBJ old_font = SelectObject(dc, font);
    std::vector<int> ends(w.size());
    SIZE size = {};
    // With no maximum width, ends[i] receives the pixel width of the first i+1 characters, which
    // gives every x position below.
    GetTextExtentExPointW(dc, w.c_str(), static_cast<int>(w.size()), 0, nullptr, ends.data(), &size);
    const std::vector<size_t> starts = line_starts(w, ends, body.right - body.left);
    const int lh = ui::line_height(dc, font) + ui::scale(4);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ui::C.text);
    for (size_t i = 0; i < starts.size(); ++i) {
        const int y = body.top + static_cast<int>(i) * lh;
        // A line whose bottom would pass the body by more than the 4 scaled pixels of spacing
        // stops the drawing.
        if (y + lh > body.bottom + ui::scale(4)) break;
        const size_t a = starts[i], b = i + 1 < starts.size() ? starts[i + 1] : w.size();
        const int left = a > 0 ? ends[a - 1] : 0;
        for (const Range& r : ranges) {
            const size_t lo = std::max(a, r.from), hi = std::min(b, r.to);
            if (lo >= hi) continue;
            // Positions are taken relative to the line's start: for a line starting at 10 with
            // ends[9] = 120, a range from 12 to 15 spans ends[11]-120 to ends[14]-120.
            const int x0 = (lo > 0 ? ends[lo - 1] : 0) - left, x1 = ends[hi - 1] - left;
            ui::fill(dc, RECT{body.left + x0, y, body.left + x1, y + lh - ui::scale(2)},
                     r.focus ? ui::C.mark_focus : ui::C.mark);
        }
        // The markers are filled first, and the transparent text mode lets them show behind the
        // letters.
        TextOutW(dc, body.left, y + ui::scale(1), w.c_str() + a, static_cast<int>(b - a));
    }
    SelectObject(dc, old_font);
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    ui::fill(dc, rc, ui::C.surface);
    ui::fill(dc, RECT{rc.left, rc.top, rc.right, rc.top + 1}, ui::C.rule);
    const UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    RECT info = pane_rect(g_place.info);
    const std::wstring note = PreviewNote();
    if (!note.empty()) {
        // The note of a text cut at indexing keeps its place on the right.
        const int nw = std::min<int>(ui::text_width(dc, note, ui::f_small()), (info.right - info.left) / 2);
        ui::draw_text(dc, note, RECT{info.right - nw, info.top, info.right, info.bottom}, ui::C.accent_text,
                      ui::f_small(), fmt);
        info.right -= nw + ui::scale(12);
    }
    ui::draw_text(dc, PreviewInfo(), info, ui::C.text_muted, ui::f_small(), fmt);
    if (const Snippet* s = current()) paint_body(dc, pane_rect(g_place.body), *s);
    EndPaint(h, &ps);
}

LRESULT CALLBACK PaneProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_ERASEBKGND:
        // paint fills the whole client area itself, so skipping the erase avoids a flash.
        return 1;
    case WM_PAINT:
        paint(h);
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

void update_buttons() {
    EnableWindow(g_btnPrevHit, ready() && g_at > 0);
    EnableWindow(g_btnNextHit, ready() && g_at + 1 < g_text.hits.size());
    InvalidateRect(g_previewPane, nullptr, FALSE);
}

}  // namespace

void CreatePreview(HWND main) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PaneProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"QuillfolioPreview";
    RegisterClassW(&wc);
    g_previewPane = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 10, 10, main,
                                    nullptr, wc.hInstance, nullptr);
    // The buttons are children of the main window, not of the pane; they are hidden and raised in
    // the sibling order until LayoutPreview shows them.
    g_btnPrevHit = ui::create_button(main, kIdPrevHit, L"上一处", ui::Normal, 0, 0);
    g_btnNextHit = ui::create_button(main, kIdNextHit, L"下一处", ui::Normal, 0, 0);
    for (HWND b : {g_btnPrevHit, g_btnNextHit}) {
        ShowWindow(b, SW_HIDE);
        SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// Page 1 is the files page, and the pane needs search mode with at least one hit.
bool PreviewShown() { return g_page == 1 && g_searchMode && !g_viewHits.empty(); }

void LayoutPreview(const PreviewSplit& p, bool shown) {
    g_placed = shown;
    if (shown) {
        g_place = p;
        for (auto [h, b] : {std::pair{g_previewPane, p.pane}, {g_btnPrevHit, p.prev}, {g_btnNextHit, p.next}})
            SetWindowPos(h, nullptr, b.x, b.y, b.w, b.h, SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(g_previewPane, nullptr, FALSE);
    }
    // SW_SHOWNA shows the controls without activating them; when hidden, g_place keeps the earlier
    // boxes.
    for (HWND h : {g_previewPane, g_btnPrevHit, g_btnNextHit}) ShowWindow(h, shown ? SW_SHOWNA : SW_HIDE);
}

void PreviewFollowSelection() {
    // When the pane appears or disappears, the whole layout runs again so the list gives up or
    // takes back its lower part.
    if (PreviewShown() != g_placed) {
        RECT rc;
        GetClientRect(g_hwnd, &rc);
        LayoutUI(rc.right, rc.bottom);
        InvalidateRect(g_hwnd, nullptr, FALSE);
    }
    const SearchHit* hit = PreviewShown() ? selected_hit() : nullptr;
    if (!hit) {
        g_wantedId = 0;
        return;
    }
    // The same file with the same query asks for nothing new, so repeated selection notices don't
    // reload the text.
    if (hit->file_id == g_wantedId && g_viewQuery == g_wantedQuery) return;
    g_wantedId = hit->file_id;
    g_wantedQuery = g_viewQuery;
    // Loading keeps ready() false, so both buttons are disabled until the answer arrives.
    g_loading = true;
    g_at = 0;
    RequestPreview(g_wantedId, g_wantedQuery);
    update_buttons();
}

void ShowPreview(Preview p) {
    // Both id and query must match: the same file read for another query has other hits.
    if (p.file_id != g_wantedId || p.query != g_wantedQuery) return;
    g_text = std::move(p);
    g_loading = false;
    g_at = 0;
    update_buttons();
}

bool StepPreview(int delta) {
    if (!PreviewShown() || !ready()) return false;
    // Signed arithmetic keeps g_at 0 with delta -1 at -1 instead of wrapping the size_t.
    const long long to = static_cast<long long>(g_at) + delta;
    if (to < 0 || to >= static_cast<long long>(g_text.hits.size())) return false;
    g_at = static_cast<size_t>(to);
    update_buttons();
    return true;
}

// Ready with no hits gives -1 here but 0 from PreviewHitCount.
int PreviewHitIndex() { return ready() && !g_text.hits.empty() ? static_cast<int>(g_at) : -1; }
int PreviewHitCount() { return ready() ? static_cast<int>(g_text.hits.size()) : -1; }
