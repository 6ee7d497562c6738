// Where things go in the main window and its forms, as pure arithmetic on
// client sizes and the DPI, so that the layout can be checked without a
// window. Sizes of the reference design are pixels at 96 DPI.
#pragma once

#include <array>
#include <string_view>
#include <vector>

struct LayoutBox {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool operator==(const LayoutBox&) const = default;
};

// dpi x v / 96 rounded half up.
int scale_at(int dpi, int v);

// The header and the home page follow a 1976 x 1081 reference canvas. Its
// factor is the DPI's (dpi / 96) times a design factor: the canvas as large
// as the window holds in 96-DPI units, between 0.3 and 0.65. So a window of
// twice the pixels at 192 DPI shows the same page as one at 96.
struct HeaderScale {
    double g = 1.0;
    int L(int v) const { return static_cast<int>(v * g + 0.5); }
};
HeaderScale header_scale(int w, int h, int dpi);
int header_height(int w, int h, int dpi);
// The page title's and the subtitle's font sizes in pixels.
inline int header_title_px(const HeaderScale& s) { return s.L(96); }
inline int header_subtitle_px(const HeaderScale& s) { return s.L(48); }

// The header texts: left edge of the reference canvas and the two baselines.
struct HeaderText {
    int x0 = 0;
    int subtitle_base = 0;
    int title_base = 0;
};
HeaderText header_text(int w, int h, int dpi);

// The pills keep one size in 96-DPI units whatever the window's size; the
// font is in pixels at that DPI.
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

// The smallest main window the pages are laid out for, never more than the
// work area holds; and the first size, centred in the work area.
LayoutBox main_min_size(const LayoutBox& work_area, int dpi);
LayoutBox main_window_box(const LayoutBox& work_area, int dpi);

// The file list's seven column widths for a client width: the summary column
// (the last) keeps at least two fifths of the room in a search (a quarter
// otherwise), the others give way down to their minimum; the course column
// is 0 outside a search.
std::array<int, 7> file_columns(int client_w, int dpi, bool with_course);

// The type tile before a file name, and the name's left edge, in a row cell.
struct ExtTile {
    LayoutBox tile;
    int font_px = 0;
    int name_x = 0;
};
ExtTile ext_tile(int cell_x, int row_top, int row_h, int dpi);
// A file list row's height.
int file_row_height(int dpi);

// A course row: its height, and the title and subtitle boxes stacked in the
// middle of the row for the two fonts' line heights (title_h, sub_h).
struct CourseRowBoxes {
    LayoutBox title, subtitle;
};
int course_row_height(int dpi);
CourseRowBoxes course_row_boxes(const LayoutBox& row, int text_x, int text_right, int title_h, int sub_h,
                                int dpi);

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


// The preview under the search hits: the file list gives up its lower part
// (168 units, at most two fifths of it); in the pane a header line holds the
// hit's place and the two buttons, the text fills the rest.
struct PreviewSplit {
    LayoutBox list, pane, info, prev, next, body;
};
PreviewSplit preview_split(const LayoutBox& list, int dpi, int prev_w, int next_w);

// Where each line of a text starts when it is broken to `width` pixels:
// ends[i] is the right edge of character i from the text's left. A line
// breaks after a space in its last third, else at the width (Chinese breaks
// anywhere); every line holds at least one character.
std::vector<size_t> line_starts(std::wstring_view text, const std::vector<int>& ends, int width);
