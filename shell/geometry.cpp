/*
 * Turns a client size and a DPI into the boxes of the header, the pills, both pages, the file list
 * columns, course rows, forms and the preview pane, and breaks measured text into lines. Most
 * sizes are 96-DPI constants passed through scale_at. The header and the course column use
 * header_scale's canvas factor instead. files_page and timetable_page start below header_height,
 * so they sit under the header. Nothing keeps state: each result depends only on the arguments.
 */
#include "shell/geometry.h"

#include <algorithm>

// Adds 0.5 before truncating, so half rounds up for non-negative products; e.g. dpi 144, v 15: 144
// × 15 / 96 = 22.5, giving 23.
int scale_at(int dpi, int v) { return static_cast<int>(static_cast<double>(dpi) * v / 96.0 + 0.5); }

HeaderScale header_scale(int w, int h, int dpi) {
    const double u = dpi / 96.0;
    // Fits the canvas in 96-DPI units: the width over 1976, or the height less a 26-unit strip (at
    // least 80) over 1081, and the smaller one wins. E.g. 1600 x 900 at 96 DPI: 0.810 and 874/1081
    // = 0.809, clamped to 0.65.
    double k = std::min(w / u / 1976.0, std::max(h / u - 26, 80.0) / 1081.0);
    HeaderScale s;
    s.g = u * std::clamp(k, 0.3, 0.65);
    return s;
}

namespace {

// The title's baseline: on the canvas, but in a small window low enough that
// the title (its ascent at most 1.1 of its size) starts below the pills.
int title_baseline(const HeaderScale& s, int dpi) {
    // E.g. g = 0.5 at 96 DPI: L(200) = 100, the title is 48 px, and 53 + 48 × 11 / 10 = 105, so
    // the baseline is 105.
    return std::max(s.L(200), scale_at(dpi, 53) + header_title_px(s) * 11 / 10);
}

}  // namespace

int header_height(int w, int h, int dpi) {
    HeaderScale s = header_scale(w, h, dpi);
    // Allows 0.3 of the title size for its descent plus 4 units. The header ends at the lowest of
    // the canvas's 238, a 58-unit floor, or this.
    int below_title = title_baseline(s, dpi) + header_title_px(s) * 3 / 10 + scale_at(dpi, 4);
    return std::max({s.L(238), scale_at(dpi, 58), below_title});
}

HeaderText header_text(int w, int h, int dpi) {
    HeaderScale s = header_scale(w, h, dpi);
    HeaderText t;
    // Centres the 1976-unit canvas; when the scaled canvas is wider than the window, x0 stays 0
    // rather than going negative.
    t.x0 = std::max(0, (w - s.L(1976)) / 2);
    t.subtitle_base = s.L(96);
    t.title_base = title_baseline(s, dpi);
    return t;
}

PillLayout pill_layout(int w, int, int dpi) {
    auto s = [dpi](int v) { return scale_at(dpi, v); };
    // Right margin, pill width and height, top, gap, stop and back widths.
    int R = s(63), P = s(110), ph = s(39), top = s(10), G = s(38), S = s(97), back = s(124);
    PillLayout p;
    p.font_px = s(19);
    // Pills are laid right to left, each a gap apart: tools, import_tt, files, then stop at its
    // own width. back is pinned to the left. E.g. w 1200 at 96 DPI: tools 1027, import_tt 879,
    // files 731, stop 596.
    int x = w - R - P;
    p.tools = {x, top, P, ph};
    x -= G + P;
    p.import_tt = {x, top, P, ph};
    x -= G + P;
    p.files = {x, top, P, ph};
    p.stop = {x - G - S, top, S, ph};
    p.back = {s(14), top, back, ph};
    return p;
}

FilesPage files_page(int w, int h, int dpi, int search_btn_w, int reset_btn_w) {
    auto s = [dpi](int v) { return scale_at(dpi, v); };
    HeaderScale hs = header_scale(w, h, dpi);
    // B is the bottom limit, 26 units above the client bottom; T is 6 units below the header.
    int M = s(14), B = h - s(26);
    int T = header_height(w, h, dpi) + s(2) + s(4);
    FilesPage p;
    // The bar right of the course column: buttons and boxes of fixed width,
    // then the search box; in a narrow window the course column gives way
    // first, so that the bar never runs past the right edge.
    int bar = search_btn_w + reset_btn_w + s(104) + s(84) + 4 * s(6);
    // Course column: the larger of 200 units and 360 canvas units, but no more than half the
    // window.
    int lw = std::min(w / 2, std::max(s(200), hs.L(360)));
    // Narrowed so that the margins, the 16-unit gap, the bar and a 180-unit search box fit, but
    // never below 140 units. E.g. w 900 at 96 DPI with 80-px buttons: bar 372, room 304, so lw
    // stays 200.
    lw = std::max(std::min(lw, w - 2 * M - s(16) - bar - s(180)), s(140));
    p.label = {M, T, lw, s(24)};
    p.course_list = {M, T + s(24), lw, std::max(s(60), B - (T + s(24)) - M)};

    int x = M + lw + s(16);
    // The right side is at least 240 units wide; the search box takes what the bar leaves, at
    // least 120.
    int rw = std::max(s(240), w - x - M);
    int sw = std::max(s(120), rw - bar);
    p.search_panel = {x, T, sw, s(34)};
    // The edit is inset 32 units left, 10 right and 6 top and bottom within the panel.
    p.search_edit = {s(32), s(6), sw - s(42), s(34) - s(12)};

    // The 32-unit buttons are centred in the 34-unit search row; scope and type sit 1 unit lower.
    int by = T + (s(34) - s(32)) / 2, bh = s(32);
    int bx = x + sw + s(6);
    p.search_btn = {bx, by, search_btn_w, bh};
    bx += search_btn_w + s(6);
    p.reset_btn = {bx, by, reset_btn_w, bh};
    bx += reset_btn_w + s(6);
    p.scope = {bx, by + s(1), s(104), bh};
    bx += s(104) + s(6);
    p.type = {bx, by + s(1), s(84), bh};

    // The file list starts two gaps below the search row and runs to the bottom limit, never
    // shorter than 90 units.
    int ly = T + s(34) + 2 * s(6);
    p.file_list = {x, ly, rw, std::max(s(90), B - ly - M)};
    return p;
}

TimetablePage timetable_page(int w, int h, int dpi, const std::array<int, 9>& button_w) {
    auto s = [dpi](int v) { return scale_at(dpi, v); };
    int M = s(14), B = h - s(26);
    int T = header_height(w, h, dpi) + s(2);
    int aw = std::max(120, w - 2 * M);
    int bh = s(30);
    int vt = T + bh + s(6), avail = B - vt, vh = avail - M;
    // When the view would be under 150 units, the buttons drop from 30 to 22 units and the view is
    // recomputed.
    if (vh < s(150) && s(22) < bh) {
        bh = s(22);
        vt = T + bh + s(6);
        avail = B - vt;
        vh = avail - M;
    }
    // Floored at 60 units here, but the view box below still caps it by avail (at least 1).
    vh = std::max(vh, s(60));

    TimetablePage p;
    int x = M;
    // Buttons run left to right, 6 units apart. One that would pass the right edge is hidden and
    // does not advance x, so a narrower later button may still take its place.
    for (size_t i = 0; i < button_w.size(); ++i) {
        p.buttons[i] = {x, T, button_w[i], bh};
        p.shown[i] = x + button_w[i] <= M + aw;
        if (p.shown[i]) x += button_w[i] + s(6);
    }
    p.view = {M, vt, aw, std::max(1, std::min(vh, avail))};
    return p;
}

LayoutBox main_min_size(const LayoutBox& wa, int dpi) {
    // 880 x 560 units, cut down to the work area on a small screen.
    return {0, 0, std::min(scale_at(dpi, 880), wa.w), std::min(scale_at(dpi, 560), wa.h)};
}

LayoutBox main_window_box(const LayoutBox& wa, int dpi) {
    auto s = [dpi](int v) { return scale_at(dpi, v); };
    LayoutBox least = main_min_size(wa, dpi);
    // 86% of the work area's width and 90% of its height, kept between 1000–1440 and 620–940
    // units, then within the minimum and the work area. E.g. 1920 x 1040 at 96 DPI: 1440 x 936 at
    // offsets 240, 52.
    int w = std::clamp(static_cast<int>(wa.w * 0.86), s(1000), s(1440));
    int h = std::clamp(static_cast<int>(wa.h * 0.9), s(620), s(940));
    w = std::clamp(w, least.w, wa.w);
    h = std::clamp(h, least.h, wa.h);
    return {wa.x + (wa.w - w) / 2, wa.y + (wa.h - h) / 2, w, h};
}

std::array<int, 7> file_columns(int client_w, int dpi, bool with_course) {
    auto s = [dpi](int v) { return scale_at(dpi, v); };
    // Name, course, category, size, time, status: width and minimum at 96 DPI.
    static const int kWidth[6] = {224, 108, 86, 74, 104, 86}, kMin[6] = {160, 78, 86, 62, 92, 86};
    std::array<int, 7> w{};
    int avail = client_w - s(4), sum = 0, least = 0;
    for (int i = 0; i < 6; ++i) {
        // Column 1, the course column, is 0 wide outside a search.
        bool shown = i != 1 || with_course;
        w[i] = shown ? s(kWidth[i]) : 0;
        sum += w[i];
        least += shown ? s(kMin[i]) : 0;
    }
    // A search's snippets need the room; a folder listing's paths less so.
    int last = std::max(s(240), with_course ? avail * 2 / 5 : avail / 4);
    // Columns shrink only when the six do not fit beside the summary's share.
    if (avail - last < sum) {
        // Each column gives way in proportion to what it has above its minimum.
        int give = sum - std::max(least, avail - last), slack = sum - least;
        sum = 0;
        for (int i = 0; i < 6; ++i) {
            if (w[i] == 0) continue;
            int above = w[i] - s(kMin[i]);
            // The 64-bit product keeps give × above from overflowing. Columns whose width equals
            // their minimum (category, status) lose nothing.
            w[i] -= slack > 0 ? static_cast<int>(static_cast<long long>(give) * above / slack) : 0;
            sum += w[i];
        }
    }
    // The summary takes the rest but at least 110 units, so the total can pass the client width.
    w[6] = std::max(s(110), avail - sum);
    return w;
}

ExtTile ext_tile(int cell_x, int row_top, int row_h, int dpi) {
    auto s = [dpi](int v) { return scale_at(dpi, v); };
    ExtTile t;
    int tw = s(38), th = s(22);
    // The tile is centred vertically in the row; the name starts 8 units to its right.
    t.tile = {cell_x, row_top + (row_h - th) / 2, tw, th};
    t.font_px = s(10);
    t.name_x = cell_x + tw + s(8);
    return t;
}

int file_row_height(int dpi) { return scale_at(dpi, 34); }

int course_row_height(int dpi) { return scale_at(dpi, 52); }

CourseRowBoxes course_row_boxes(const LayoutBox& row, int text_x, int text_right, int title_h, int sub_h,
                                int dpi) {
    int gap = scale_at(dpi, 2), w = std::max(0, text_right - text_x);
    // Title and subtitle are stacked 2 units apart and centred as a pair; if they are taller than
    // the row, top lies above row.y.
    int top = row.y + (row.h - title_h - gap - sub_h) / 2;
    return {{text_x, top, w, title_h}, {text_x, top + title_h + gap, w, sub_h}};
}

FormLayout form_layout(const std::vector<FormRow>& rows, int width_96, int dpi, int label_text_w,
                       int max_client_w) {
    auto s = [dpi](int v) { return scale_at(dpi, v); };
    // Margin, label column, the gap after it, input heights, row gap, browse
    // button, OK/Cancel button size and the band they sit in.
    const int M = s(20), L = std::max(s(104), label_text_w + s(2)), gap = s(10), line_h = s(30), multi_h = s(140), row_gap = s(12);
    const int bw = s(56), bgap = s(6), btn_w = s(84), btn_h = s(30), band = s(64);
    FormLayout f;
    f.client_w = s(width_96);
    // Only the input column absorbs the cap, and it keeps at least 40 units.
    if (max_client_w > 0) f.client_w = std::min(f.client_w, max_client_w);
    const int ix = M + L + gap;
    int y = M;
    for (const FormRow& r : rows) {
        FormRowBoxes b;
        int h = r.multiline ? multi_h : line_h;
        int iw = std::max(s(40), f.client_w - M - ix - (r.browse ? bgap + bw : 0));
        b.label = {M, y + s(5), L, s(20)};
        b.input = {ix, y, iw, h};
        // The browse button is always one line high, even beside a multiline input; without one,
        // the box stays all zero.
        if (r.browse) b.browse = {ix + iw + bgap, y, bw, line_h};
        f.rows.push_back(b);
        y += h + row_gap;
    }
    // OK sits at the bottom right and Cancel 8 units to its left; client_h leaves a 64-unit band
    // under the last row for them.
    f.ok = {f.client_w - M - btn_w, y + s(10), btn_w, btn_h};
    f.cancel = {f.ok.x - s(8) - btn_w, f.ok.y, btn_w, btn_h};
    f.client_h = y + band;
    return f;
}



PreviewSplit preview_split(const LayoutBox& list, int dpi, int prev_w, int next_w) {
    auto s = [dpi](int v) { return scale_at(dpi, v); };
    PreviewSplit p;
    const int gap = s(8);
    // E.g. a 400-px list at 96 DPI: (400 − 8) × 2 / 5 = 156, under 168, so the pane is 156 and the
    // list keeps 236.
    const int h = std::min(s(168), (list.h - gap) * 2 / 5);
    p.list = {list.x, list.y, list.w, list.h - gap - h};
    p.pane = {list.x, p.list.bottom() + gap, list.w, h};
    const int pad = s(10), bh = s(26);
    // next is right-aligned inside the padding and prev sits 6 units left of it; info fills the
    // gap up to 8 units before prev, clamped at 0.
    p.next = {p.pane.right() - pad - next_w, p.pane.y + s(6), next_w, bh};
    p.prev = {p.next.x - s(6) - prev_w, p.next.y, prev_w, bh};
    p.info = {p.pane.x + pad, p.next.y, std::max(0, p.prev.x - s(8) - (p.pane.x + pad)), bh};
    const int top = p.next.bottom() + s(6);
    // The body runs from below the button line to 8 units above the pane's bottom, clamped at 0.
    p.body = {p.pane.x + pad, top, std::max(0, p.pane.w - 2 * pad), std::max(0, p.pane.bottom() - s(8) - top)};
    return p;
}

std::vector<size_t> line_starts(std::wstring_view text, const std::vector<int>& ends, int width) {
    std::vector<size_t> out;
    // Uses the shorter of text and ends, so neither is read past its end.
    const size_t n = std::min(text.size(), ends.size());
    size_t start = 0;
    while (start < n) {
        out.push_back(start);
        // ends are cumulative, so a line's width is ends[end − 1] minus the right edge before its
        // start.
        const int left = start > 0 ? ends[start - 1] : 0;
        // end starts past start, so a line keeps one character even when that character is wider
        // than width.
        size_t end = start + 1;
        while (end < n && ends[end] - left <= width) ++end;
        if (end < n) {
            size_t space = end;
            while (space > start + 1 && text[space - 1] != L' ') --space;
            if (text[space - 1] == L' ' && ends[space - 1] - left >= width * 2 / 3) end = space;
        }
        // The spaces where a line breaks start no line.
        while (end < n && text[end] == L' ') ++end;
        start = end;
    }
    return out;
}
