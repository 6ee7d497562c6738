#include "shell/geometry.h"

#include <algorithm>

namespace {

// Height of the status bar at the bottom of the client area.
int status_h(int dpi) { return scale_at(dpi, 26); }

}  // namespace

int scale_at(int dpi, int v) { return static_cast<int>(static_cast<double>(dpi) * v / 96.0 + 0.5); }

HeaderScale header_scale(int w, int h, int dpi) {
    double k = std::min(w / 1976.0, std::max(h - status_h(dpi), 80) / 1081.0);
    HeaderScale s;
    if (k < 0.4) {
        s.compact = true;
        s.g = 0.4;
    } else {
        s.g = std::min(k, 1.3);
    }
    return s;
}

int header_height(int w, int h, int dpi) {
    HeaderScale s = header_scale(w, h, dpi);
    return std::max(s.compact ? 95 : s.L(238), scale_at(dpi, 76));
}

HeaderText header_text(int w, int h, int dpi) {
    HeaderScale s = header_scale(w, h, dpi);
    HeaderText t;
    if (s.compact) {
        t.x0 = std::max(0, (w - 790) / 2);
        t.subtitle_base = 38;
        t.title_base = 80;
    } else {
        t.x0 = std::max(0, (w - s.L(1976)) / 2);
        t.subtitle_base = s.L(96);
        t.title_base = s.L(200);
    }
    return t;
}

PillLayout pill_layout(int w, int h, int dpi) {
    HeaderScale s = header_scale(w, h, dpi);
    int R = s.L(97), P = s.L(170), ph = s.L(60), top = s.L(16), G = s.L(59), S = s.L(150);
    PillLayout p;
    p.font_px = s.compact ? 14 : s.L(36);
    int x = w - R - P;
    p.tools = {x, top, P, ph};
    x -= G + P;
    p.import_tt = {x, top, P, ph};
    x -= G + P;
    p.files = {x, top, P, ph};
    p.stop = {x - G - S, top, S, ph};
    p.back = {scale_at(dpi, 14), top, S, ph};
    return p;
}

FilesPage files_page(int w, int h, int dpi, int search_btn_w, int reset_btn_w) {
    auto s = [dpi](int v) { return scale_at(dpi, v); };
    HeaderScale hs = header_scale(w, h, dpi);
    int M = s(14), B = h - s(26);
    int T = header_height(w, h, dpi) + s(2) + s(4);
    FilesPage p;
    int lw = std::min(w / 2, std::max(s(200), hs.L(360)));
    p.label = {M, T, lw, s(24)};
    p.course_list = {M, T + s(24), lw, std::max(60, B - (T + s(24)) - M)};

    int x = M + lw + s(16);
    int rw = std::max(240, w - x - M);
    int sw = std::max(s(180), rw - (search_btn_w + reset_btn_w + s(104) + s(84) + 4 * s(6)));
    p.search_panel = {x, T, sw, s(34)};
    p.search_edit = {s(32), s(6), sw - s(42), s(34) - s(12)};

    int by = T + (s(34) - s(32)) / 2, bh = s(32);
    int bx = x + sw + s(6);
    p.search_btn = {bx, by, search_btn_w, bh};
    bx += search_btn_w + s(6);
    p.reset_btn = {bx, by, reset_btn_w, bh};
    bx += reset_btn_w + s(6);
    p.scope = {bx, by + s(1), s(104), bh};
    bx += s(104) + s(6);
    p.type = {bx, by + s(1), s(84), bh};

    int ly = T + s(34) + 2 * s(6);
    p.file_list = {x, ly, rw, std::max(90, B - ly - M)};
    return p;
}

TimetablePage timetable_page(int w, int h, int dpi, const std::array<int, 9>& button_w) {
    auto s = [dpi](int v) { return scale_at(dpi, v); };
    int M = s(14), B = h - s(26);
    int T = header_height(w, h, dpi) + s(2);
    int aw = std::max(120, w - 2 * M);
    int bh = s(30);
    int vt = T + bh + s(6), avail = B - vt, vh = avail - M;
    if (vh < s(150) && s(22) < bh) {
        bh = s(22);
        vt = T + bh + s(6);
        avail = B - vt;
        vh = avail - M;
    }
    vh = std::max(vh, s(60));

    TimetablePage p;
    int x = M;
    for (size_t i = 0; i < button_w.size(); ++i) {
        p.buttons[i] = {x, T, button_w[i], bh};
        p.shown[i] = x + button_w[i] <= M + aw;
        if (p.shown[i]) x += button_w[i] + s(6);
    }
    p.view = {M, vt, aw, std::max(1, std::min(vh, avail))};
    return p;
}

LayoutBox main_window_box(const LayoutBox& wa) {
    int w = std::clamp(static_cast<int>(wa.w * 0.86), 1000, 1440);
    int h = std::clamp(static_cast<int>(wa.h * 0.9), 620, 940);
    w = std::min(w, wa.w);
    h = std::min(h, wa.h);
    return {wa.x + (wa.w - w) / 2, wa.y + (wa.h - h) / 2, w, h};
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
    if (max_client_w > 0) f.client_w = std::min(f.client_w, max_client_w);
    const int ix = M + L + gap;
    int y = M;
    for (const FormRow& r : rows) {
        FormRowBoxes b;
        int h = r.multiline ? multi_h : line_h;
        int iw = std::max(s(40), f.client_w - M - ix - (r.browse ? bgap + bw : 0));
        b.label = {M, y + s(5), L, s(20)};
        b.input = {ix, y, iw, h};
        if (r.browse) b.browse = {ix + iw + bgap, y, bw, line_h};
        f.rows.push_back(b);
        y += h + row_gap;
    }
    f.ok = {f.client_w - M - btn_w, y + s(10), btn_w, btn_h};
    f.cancel = {f.ok.x - s(8) - btn_w, f.ok.y, btn_w, btn_h};
    f.client_h = y + band;
    return f;
}


