// Where things go in the main window and its forms, as pure arithmetic on
// client sizes and the DPI, so that the layout can be checked without a
// window. Sizes of the reference design are pixels at 96 DPI.
#pragma once

#include <array>
#include <vector>

struct LayoutBox {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool operator==(const LayoutBox&) const = default;
};

// dpi x v / 96 rounded half up.
int scale_at(int dpi, int v);

// The header and home page are drawn on a 1976 x 1081 canvas scaled to the
// window (not to the DPI); below a factor of 0.4 the layout is compact.
struct HeaderScale {
    bool compact = false;
    double g = 1.0;
    int L(int v) const { return static_cast<int>(v * g + 0.5); }
};
HeaderScale header_scale(int w, int h, int dpi);
int header_height(int w, int h, int dpi);

// The header texts: left edge of the reference canvas and the two baselines.
struct HeaderText {
    int x0 = 0;
    int subtitle_base = 0;
    int title_base = 0;
};
HeaderText header_text(int w, int h, int dpi);

struct PillLayout {
    LayoutBox tools, import_tt, files, stop, back;
    int font_px = 16;
};
PillLayout pill_layout(int w, int h, int dpi);

// Page 1: course column on the left, search bar and file list on the right.
// search_edit is relative to the search panel.
struct FilesPage {
    LayoutBox label, course_list, search_panel, search_edit, search_btn, reset_btn, scope, type, file_list;
};
FilesPage files_page(int w, int h, int dpi, int search_btn_w, int reset_btn_w);

// Page 2: the row of nine timetable buttons and the view under them.
struct TimetablePage {
    std::array<LayoutBox, 9> buttons;
    std::array<bool, 9> shown{};
    LayoutBox view;
};
TimetablePage timetable_page(int w, int h, int dpi, const std::array<int, 9>& button_w);

// The main window's first size, centred in the work area.
LayoutBox main_window_box(const LayoutBox& work_area);

// A form: one row per field (label, input, and a browse button where the
// field has one), then OK and Cancel at the bottom right. Every size is
// written at 96 DPI and scaled once here; the form window creates its
// controls at these boxes and paints around them.
struct FormRow {
    bool multiline = false;
    bool browse = false;
};
struct FormRowBoxes {
    LayoutBox label, input, browse;  // browse is empty without a browse button
};
struct FormLayout {
    int client_w = 0, client_h = 0;
    std::vector<FormRowBoxes> rows;
    LayoutBox ok, cancel;
};
// width_96 is the client width at 96 DPI. label_text_w is the widest label
// as measured in the form's font (pixels): the label column widens to hold
// it. max_client_w, when above 0, caps the width (the work area); the input
// column gives way first.
FormLayout form_layout(const std::vector<FormRow>& rows, int width_96, int dpi, int label_text_w = 0,
                       int max_client_w = 0);

