/*
 * Holds the state of the files page's two lists and handles their painting, mouse and menus. The
 * course list is an owner-drawn list box whose rows paint from g_courseItems. The file list is a
 * virtual list view whose rows come from g_viewFiles, or from g_viewHits in search mode.
 * Refreshing fills these globals and then tells the control its new item count. Drawing,
 * LVN_GETDISPINFO, the keys and the menus read rows back by index through row_text and RowFileId,
 * so a global and its control's count must change together. The subclass procedures add empty-list
 * text, hover tracking, a custom header and the saving of dragged column widths.
 * RunFileMenuCommand turns a menu choice into a database change and a refresh.
 */
#include "shell/lists.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/dates.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/categories.h"
#include "library/list_text.h"
#include "shell/forms.h"
#include "shell/geometry.h"
#include "shell/main.h"
#include "shell/menu.h"
#include "shell/preview.h"
#include "shell/search_page.h"
#include "shell/tt_state.h"
#include "shell/ttwin.h"
#include "timetable/import.h"

// Courses in list order; list box row i is g_courses[i] and g_courseItems[i].
std::vector<Course> g_courses;
// The painted texts of each course row, rebuilt by RefreshCourseList.
std::vector<ui::CourseItem> g_courseItems;
// Index of the selected course row, -1 for none; RefreshCourseList clamps it to the rows that
// exist.
int g_selCourse = -1;
// The course row under the mouse, -1 for none.
int g_hotCourse = -1;
// The file rows of the chosen course; these are the list's rows while g_searchMode is false.
std::vector<FileRow> g_viewFiles;
// The search results; these are the list's rows while g_searchMode is true.
std::vector<SearchHit> g_viewHits;
bool g_searchMode = false;
// The file row under the mouse, painted with the hover fill; -1 for none.
int g_hotRow = -1;
// The seven header captions, painted by the header's custom draw.
std::wstring g_colNames[7];
// The status bar text of the last course listing, cleared when no course is chosen.
std::wstring g_filesStatus;

namespace {

// The setting that keeps the dragged widths, one for each of the first six columns.
const char kColumnsSetting[] = "file_columns";

// Widths the user dragged, in 96-DPI pixels; 0 keeps a column's default.
std::vector<int> user_widths() { return parse_column_widths(g_db.get_setting(kColumnsSetting, ""), 6); }

// The caller keeps col in 0..5. Example: at 144 DPI a 150-pixel drag is stored as MulDiv(150, 96,
// 144) = 100. Storing at least 1 keeps a tiny width from reading back as 0, the default.
void remember_width(int col, int px) {
    std::vector<int> w = user_widths();
    w[static_cast<size_t>(col)] = std::max(1, MulDiv(px, 96, ui::dpi()));
    g_db.set_setting(kColumnsSetting, format_column_widths(w));
}

// The timetable's meetings for the current week are matched by the course's name and go into the
// subtitle only when a timetable is loaded. The badge shows index_stat's total.
ui::CourseItem course_item(const Course& c) {
    ui::CourseItem it;
    it.title = u16(c.name);
    bool has_tt = !g_ttEntries.empty();
    const tt::MeetingCount meetings = has_tt ? tt::meeting_count(g_ttEntries, it.title, ttwin::current_week()) : tt::MeetingCount{};
    it.subtitle = u16(course_subtitle(c, has_tt, meetings));
    int total = 0, indexed = 0;
    g_db.index_stat(c.id, total, indexed);
    it.badge = std::to_wstring(total);
    it.status = c.status;
    return it;
}

// Drawn over the control's finished paint through GetDC: a headline centred in y1..y2 and a
// fainter hint centred in y3..y4.
void paint_empty_lines(HWND h, int y1, int y2, int y3, int y4, const wchar_t* line1,
                       const wchar_t* line2) {
    HDC dc = GetDC(h);
    RECT rc;
    GetClientRect(h, &rc);
    const UINT fmt = DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS;
    ui::draw_text(dc, line1, RECT{0, y1, rc.right, y2}, ui::C.text, ui::f_medium(), fmt);
    ui::draw_text(dc, line2, RECT{0, y3, rc.right, y4}, ui::C.text_faint, ui::f_small(), fmt);
    ReleaseDC(h, dc);
}

// The row under the mouse; the list repaints when it changes.
void set_hot(HWND h, int& hot, int row) {
    // An unchanged row repaints nothing, so mouse moves within one row cost no drawing.
    if (row == hot) return;
    hot = row;
    InvalidateRect(h, nullptr, FALSE);
}

struct EmptyListText {
    std::wstring line1, line2;
};

// What an empty file list says, naming the way that exists.
EmptyListText empty_list_text() {
    // In search mode the text names the query, and the hint depends on whether the search covered
    // one course.
    if (g_searchMode)
        return {u16(search_empty_text(g_viewQuery)), u16(search_empty_hint(SearchesOneCourse(), g_viewNote))};
    if (CurrentCourse())
        return {L"本课程还没有资料", L"把文件拖进来，或用「常用工具 → 导入文件…」添加资料"};
    if (!g_courses.empty()) return {L"还没有选择课程", L"在左侧课程列表中选择一门课程"};
    return {L"还没有课程", L"先用「常用工具 → 新建课程…」建一门课程"};
}

// Returning 1 tells the control the background is erased, so its own erase is skipped.
LRESULT erase_surface(HWND h, HDC dc) {
    RECT rc;
    GetClientRect(h, &rc);
    ui::fill(dc, rc, ui::C.surface);
    return 1;
}

// TME_LEAVE fires once per request, so it is asked for again on every move, and WM_MOUSELEAVE then
// clears the hover.
void track_leave(HWND h) {
    TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, h, 0};
    TrackMouseEvent(&tme);
}

// Selection wins over hover, and hover over the stripes; odd rows get the tint.
COLORREF row_fill(int n, bool selected) {
    if (selected) return ui::C.pressed;
    if (n == g_hotRow) return ui::C.hover;
    return n % 2 ? ui::C.tint : ui::C.surface;
}

struct RowText {
    std::string name, course, category, size, time, status, last, ext;
    std::vector<Mark> name_marks, last_marks;
};

// Returns false for an index past the current rows, so a stale row draws and reports nothing.
bool row_text(int n, RowText& t) {
    // The last course id and its name, kept across calls; the name is read again only when a row's
    // course differs from the previous call's, which saves a database read per row within one
    // course.
    static int64_t s_cachedId = -1;
    static std::wstring s_cachedName;
    if (g_searchMode) {
        if (n >= static_cast<int>(g_viewHits.size())) return false;
        const SearchHit& h = g_viewHits[n];
        t = {h.name, h.course_name, h.category, format_size(h.size), format_time(h.mtime),
             h.body_hit ? "正文命中" : "文件名", h.snippet, h.ext, h.name_marks, merge_marks(h.marks)};
        return true;
    }
    if (n >= static_cast<int>(g_viewFiles.size())) return false;
    const FileRow& f = g_viewFiles[n];
    if (f.course_id != s_cachedId) {
        s_cachedId = f.course_id;
        s_cachedName = u16(g_db.get_course(f.course_id).name);
    }
    std::string rel = f.rel_path;
    replace_all(rel, "\\", "/");
    t = {f.name, u8(s_cachedName), f.category, format_size(f.size), format_time(f.mtime),
         f.status.empty() ? "—" : f.status, rel, f.ext, {}, {}};
    return true;
}

// A hit's text with the search's marks (byte ranges, in order, apart) on a
// marker colour, cut with "…" at the cell's end like the plain texts. On a
// selected row the light marker would melt into the row's fill.
void draw_marked(HDC dc, const std::string& text, const std::vector<Mark>& marks, const RECT& cell, COLORREF color,
                 HFONT font, bool selected) {
    // Cells are drawn piece by piece, each piece's text left-aligned at x.
    const UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    int x = cell.left;
    // Draws text[from, to) at x and moves x on by its width. Pieces that are empty or start past
    // the cell are skipped, and a marked piece's band is 20 scaled pixels tall and clipped at the
    // cell's right edge.
    auto piece = [&](size_t from, size_t to, bool marked) {
        if (x >= cell.right || from >= to) return;
        std::wstring w = u16(text.substr(from, to - from));
        int width = ui::text_width(dc, w, font);
        RECT r = {x, cell.top, cell.right, cell.bottom};
        if (marked) {
            int h = ui::scale(20);
            int top = (cell.top + cell.bottom - h) / 2;
            ui::fill(dc, RECT{x, top, std::min<LONG>(x + width, cell.right), top + h},
                     selected ? ui::C.mark_focus : ui::C.mark);
        }
        ui::draw_text(dc, w, r, marked ? ui::C.text : color, font, fmt);
        x += width;
    };
    size_t at = 0;
    for (const Mark& m : marks) {
        const size_t begin = static_cast<size_t>(m.start), end = begin + static_cast<size_t>(m.length);
        // A mark that starts before the previous one's end or runs past the text is dropped.
        // Example: "abcdef" with marks {1,2} and {4,1} draws "a", marked "bc", "d", marked "e",
        // then "f".
        if (begin < at || end > text.size()) continue;
        piece(at, begin, false);
        piece(begin, end, true);
        at = end;
    }
    piece(at, text.size(), false);
}

// The tile's label in its font, made smaller where a long extension would
// not fit (four letters fit at the tile's own size).
void draw_ext_tile(HDC dc, const ExtTile& t, const std::string& ext) {
    ui::Tone tone = ui::ext_tone(ext);
    RECT tile = ui::to_rect(t.tile);
    ui::round_rect(dc, tile, ui::scale(6), tone.bg, CLR_NONE, 0);
    // At most the first four characters, uppercased; with no extension the tile shows a dot.
    std::wstring label = u16(ext).substr(0, 4);
    for (wchar_t& c : label) c = towupper(c);
    if (label.empty()) label = L"·";
    // The font shrinks one pixel at a time, down to 6, until the label fits the tile's width less
    // 4 scaled pixels.
    int px = t.font_px;
    while (px > 6 && ui::text_width(dc, label, ui::get_font(px, 700)) > t.tile.w - ui::scale(4)) --px;
    ui::draw_text(dc, label, tile, tone.fg, ui::get_font(px, 700), DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
}

const MenuItem kCourseMenu[] = {
    {kCmdCourseTt, L"查看这门课的课表"}, {0, {}},     {kCmdEditCourse, L"编辑课程…"},
    {kCmdOpenCourseDir, L"打开课程文件夹"}, {0, {}}, {kCmdDeleteCourse, L"删除课程"},
};

// The categories and statuses come from the library, so this table is made
// when the menu opens.
std::vector<MenuItem> file_menu() {
    MenuItem categories{0, L"修改分类"};
    const std::vector<std::string>& cats = category_list();
    // At most 16 categories get ids kFileCategory+k; RunFileMenuCommand decodes with the same cap.
    for (size_t k = 0; k < cats.size() && k < 16; ++k)
        categories.sub.push_back({kFileCategory + static_cast<int>(k), u16(cats[k])});
    MenuItem statuses{0, L"作业状态"};
    const std::vector<std::string>& states = file_status_list();
    for (size_t k = 0; k < states.size(); ++k)
        statuses.sub.push_back({kFileStatus + static_cast<int>(k), u16(states[k])});
    // One more item after the statuses clears the status. Example: with 3 statuses, ids
    // kFileStatus+0..2 set one and kFileStatus+3 clears, since RunFileMenuCommand maps k == size
    // to "".
    statuses.sub.push_back({kFileStatus + static_cast<int>(states.size()), L"（清空）"});
    return {{kFileOpen, L"打开文件"}, {kFileReveal, L"打开所在文件夹"}, {0, {}},
            categories, statuses, {kFileTags, L"编辑标签…"},
            {kFileCopyPath, L"复制完整路径"}, {0, {}}, {kFileRemove, L"从索引中移除（不删除文件）"}};
}

// A failed change of the file list's records is shown with its reason.
bool stored_or_shown(bool ok) {
    // The reason is taken from g_db.err.
    if (!ok) MsgBoxModal(L"操作失败：" + u16(g_db.err.str()), kCaption, MB_TOPMOST | MB_ICONERROR);
    return ok;
}

// A right click on a course row selects it and lists its files, then the
// chosen command goes to the main window like any other.
void course_menu_at(HWND h, int x, int y) {
    // The high word of LB_ITEMFROMPOINT is nonzero when the point lies outside the client area,
    // and the row index is also checked against the courses.
    LRESULT hit = SendMessageW(h, LB_ITEMFROMPOINT, 0, MAKELPARAM(x, y));
    int row = static_cast<int>(LOWORD(hit));
    if (HIWORD(hit) || row < 0 || row >= static_cast<int>(g_courses.size())) return;
    // The row is selected and its files listed before the menu opens, so the course commands act
    // on the clicked course.
    g_selCourse = row;
    SendMessageW(h, LB_SETCURSEL, row, 0);
    ShowCurrentCourseFiles();
    POINT pt = {x, y};
    ClientToScreen(h, &pt);
    int cmd = track_menu(BuildCourseMenu(), pt, 0);
    if (cmd > 0) PostMessageW(g_hwnd, WM_COMMAND, MAKEWPARAM(cmd, BN_CLICKED), 0);
}

std::wstring full_path(const FileRow& f) {
    Course c = g_db.get_course(f.course_id);
    // An empty path when the file's course no longer exists.
    if (c.id == 0) return L"";
    return path_join(u16(c.root_path), u16(f.rel_path));
}

bool copy_to_clipboard(const std::wstring& text) {
    if (!OpenClipboard(g_hwnd)) return false;
    EmptyClipboard();
    // The size counts the terminating null, which CF_UNICODETEXT needs.
    size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool ok = false;
    if (void* p = g ? GlobalLock(g) : nullptr) {
        memcpy(p, text.c_str(), bytes);
        GlobalUnlock(g);
        ok = SetClipboardData(CF_UNICODETEXT, g) != nullptr;
    }
    // Once SetClipboardData succeeds the clipboard owns the memory, so it is freed only on
    // failure.
    if (!ok && g) GlobalFree(g);
    CloseClipboard();
    return ok;
}

void edit_tags(const FileRow& f) {
    std::vector<FormField> fields(2);
    fields[0].label = L"标签：";
    fields[0].value = u16(f.tags);
    fields[1].label = L"说明：";
    // The second field only explains the format; only the first is read back.
    fields[1].value = L"多个标签用逗号分隔，例如：重点,期末复习";
    if (!ShowForm(g_hwnd, L"编辑标签 —— " + u16(f.name), fields, 520)) return;
    // The category and status stay as they were, and the tags are trimmed before saving.
    stored_or_shown(g_db.set_file_meta(f.id, f.category, f.status, trim(u8(fields[0].value))));
    RefreshCurrentView();
}

}  // namespace

void RefreshCourseList() {
    // Rebuilt from the database each time; the list box rows hold empty strings, because painting
    // reads g_courseItems.
    g_courses = g_db.list_courses();
    g_courseItems.clear();
    SendMessageW(g_courseList, LB_RESETCONTENT, 0, 0);
    for (const Course& c : g_courses) {
        g_courseItems.push_back(course_item(c));
        SendMessageW(g_courseList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L""));
    }
    int n = static_cast<int>(g_courses.size());
    // The selection is kept by index and clamped. Example: index 5 with 3 courses becomes 2, and
    // no courses gives -1.
    if (n == 0) g_selCourse = -1;
    else if (g_selCourse >= n) g_selCourse = n - 1;
    if (g_selCourse >= 0) SendMessageW(g_courseList, LB_SETCURSEL, g_selCourse, 0);
    // The label shows the number of courses.
    SetWindowTextW(g_lblCourse, (L"课程  " + std::to_wstring(n)).c_str());
    InvalidateRect(g_courseList, nullptr, TRUE);
    UpdateStatusStats();
}

void ShowCurrentCourseFiles() {
    // The id of the course listed last, 0 when none.
    static int64_t s_shown = 0;
    std::optional<Course> c = CurrentCourse();
    if (!c) {
        g_viewFiles.clear();
        g_searchMode = false;
        s_shown = 0;
        g_filesStatus.clear();
        SetFileRowCount(0, false);
        return;
    }
    // Listing the same course again, and not coming from a search, keeps the list's scroll and
    // selection; anything else starts at the top.
    bool same = !g_searchMode && s_shown == c->id;
    g_searchMode = false;
    s_shown = c->id;
    g_viewFiles = g_db.list_files(c->id, "");
    SetFileRowCount(g_viewFiles.size(), same);
    AdjustColumns();
    g_filesStatus = L"当前课程：" + u16(c->name) + L" ｜ 共 " + std::to_wstring(g_viewFiles.size()) + L" 个文件";
    SetStatusText(0, g_filesStatus);
}

// Every message also reaches the list box's own handling at the end, so selection and scrolling
// keep working.
LRESULT CALLBACK CourseListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    switch (msg) {
    case WM_ERASEBKGND:
        return erase_surface(h, reinterpret_cast<HDC>(wp));
    case WM_PAINT: {
        // The default paint runs first, and the empty text is drawn over it.
        LRESULT r = DefSubclassProc(h, msg, wp, lp);
        if (g_courseItems.empty())
            paint_empty_lines(h, ui::scale(24), ui::scale(50), ui::scale(52), ui::scale(74), L"还没有课程",
                              L"从「常用工具 → 新建课程…」开始");
        return r;
    }
    case WM_MOUSEMOVE: {
        LRESULT hit = SendMessageW(h, LB_ITEMFROMPOINT, 0, lp);
        set_hot(h, g_hotCourse, HIWORD(hit) ? -1 : static_cast<int>(LOWORD(hit)));
        track_leave(h);
        break;
    }
    case WM_MOUSELEAVE:
        set_hot(h, g_hotCourse, -1);
        break;
    case WM_RBUTTONUP:
        // The client coordinates are read as signed shorts, as the message packs them.
        course_menu_at(h, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
        break;
    }
    return DefSubclassProc(h, msg, wp, lp);
}

LRESULT CALLBACK FileListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    switch (msg) {
    case WM_ERASEBKGND:
        return erase_surface(h, reinterpret_cast<HDC>(wp));
    case WM_PAINT: {
        LRESULT r = DefSubclassProc(h, msg, wp, lp);
        // The text is centred on the middle of the list: the headline from 20 scaled pixels above
        // to 4 below, the hint from 6 to 30 below.
        if (SendMessageW(h, LVM_GETITEMCOUNT, 0, 0) == 0) {
            RECT rc;
            GetClientRect(h, &rc);
            int cy = rc.bottom / 2;
            EmptyListText e = empty_list_text();
            paint_empty_lines(h, cy - ui::scale(20), cy + ui::scale(4), cy + ui::scale(6), cy + ui::scale(30),
                              e.line1.c_str(), e.line2.c_str());
        }
        return r;
    }
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lp);
        HWND header = reinterpret_cast<HWND>(SendMessageW(h, LVM_GETHEADER, 0, 0));
        // Both the ANSI and wide end-track codes are taken. Only the first six columns are
        // remembered; AdjustColumns gives the last one what remains.
        if (nm->hwndFrom == header && (nm->code == HDN_ENDTRACKW || nm->code == HDN_ENDTRACKA)) {
            auto* hd = reinterpret_cast<NMHEADERW*>(lp);
            if (hd->pitem && (hd->pitem->mask & HDI_WIDTH) && hd->iItem >= 0 && hd->iItem < 6)
                remember_width(hd->iItem, hd->pitem->cxy);
            break;
        }
        // Header custom draw: asking for item notifications at prepaint lets each header item be
        // painted here in full, skipping the default.
        if (nm->hwndFrom != header || nm->code != NM_CUSTOMDRAW) break;
        auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(lp);
        if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (cd->dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
        RECT r = cd->rc;
        ui::fill(cd->hdc, r, ui::C.surface);
        ui::fill(cd->hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, ui::C.border);
        // dwItemSpec is the column index, and only seven captions exist.
        if (cd->dwItemSpec < 7) {
            RECT t = {r.left + ui::scale(10), r.top, r.right, r.bottom};
            ui::draw_text(cd->hdc, g_colNames[cd->dwItemSpec], t, ui::C.text_muted, ui::f_small(),
                          DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
        }
        return CDRF_SKIPDEFAULT;
    }
    case WM_MOUSEMOVE: {
        LVHITTESTINFO hi = {};
        hi.pt = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        // LVM_HITTEST returns -1 off the rows, which clears the hover.
        set_hot(h, g_hotRow, static_cast<int>(SendMessageW(h, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi))));
        track_leave(h);
        break;
    }
    case WM_MOUSELEAVE:
        set_hot(h, g_hotRow, -1);
        break;
    case WM_LBUTTONUP:
        // The empty result's offer to search every course.
        if (g_searchMode && g_viewHits.empty() && SearchesOneCourse()) SearchAllCourses();
        break;
    }
    return DefSubclassProc(h, msg, wp, lp);
}

void DrawCourseRow(const DRAWITEMSTRUCT* dis) {
    // The background is filled first, so an index outside the items is left blank.
    ui::fill(dis->hDC, dis->rcItem, ui::C.surface);
    int n = static_cast<int>(dis->itemID);
    if (n < 0 || n >= static_cast<int>(g_courseItems.size())) return;
    ui::draw_course_item(dis->hDC, dis->rcItem, g_courseItems[n], (dis->itemState & ODS_SELECTED) != 0,
                         n == g_hotCourse);
    ui::draw_focus(dis->hDC, dis->rcItem, dis->itemState, 1);
}

void DrawFileRow(const DRAWITEMSTRUCT* dis) {
    using ui::scale;
    HDC dc = dis->hDC;
    RECT r = dis->rcItem;
    int n = static_cast<int>(dis->itemID);
    // A negative item only gets the background.
    if (n < 0) {
        ui::fill(dc, r, ui::C.surface);
        return;
    }
    bool selected = (dis->itemState & ODS_SELECTED) != 0;
    ui::fill(dc, r, row_fill(n, selected));
    // A 3-scaled-pixel accent bar on the left marks the selected row.
    if (selected) ui::fill(dc, RECT{r.left, r.top, r.left + scale(3), r.bottom}, ui::C.accent);
    RowText t;
    if (row_text(n, t)) {
        const UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
        int x = r.left;
        // Columns are walked at the control's own widths, so drawing follows a dragged width. Each
        // cell is inset 10 scaled pixels on each side, and a zero-width column is skipped.
        for (int col = 0; col < 7; ++col) {
            int w = static_cast<int>(SendMessageW(g_fileList, LVM_GETCOLUMNWIDTH, col, 0));
            if (w <= 0) continue;
            RECT cell = {x + scale(10), r.top, x + w - scale(10), r.bottom};
            x += w;
            switch (col) {
            case 0: {
                // The tile sits at the cell's left, and the name starts at tile.name_x, after it.
                ExtTile tile = ext_tile(cell.left, r.top, r.bottom - r.top, ui::dpi());
                draw_ext_tile(dc, tile, t.ext);
                RECT name = cell;
                name.left = tile.name_x;
                if (g_searchMode) draw_marked(dc, t.name, t.name_marks, name, ui::C.text, ui::f_medium(), selected);
                else ui::draw_text(dc, u16(t.name), name, ui::C.text, ui::f_medium(), fmt);
                break;
            }
            case 1:
                ui::draw_text(dc, u16(t.course), cell, ui::C.text_muted, ui::f_small(), fmt);
                break;
            case 2:
                ui::draw_badge(dc, cell, u16(t.category), ui::category_tone(t.category), ui::f_small());
                break;
            case 3: {
                // The size is right-aligned in the cell widened by 4 scaled pixels on each side.
                RECT wide = {cell.left - scale(4), cell.top, cell.right + scale(4), cell.bottom};
                ui::draw_text(dc, u16(t.size), wide, ui::C.text_muted, ui::f_small(),
                              DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
                break;
            }
            case 4:
                // Only the first ten characters of the formatted time are shown.
                ui::draw_text(dc, u16(t.time.substr(0, 10)), cell, ui::C.text_muted, ui::f_small(), fmt);
                break;
            case 5:
                // A row without a status shows a faint dash instead of a badge.
                if (!g_searchMode && t.status == "—")
                    ui::draw_text(dc, L"—", cell, ui::C.text_faint, ui::f_small(), fmt);
                else
                    ui::draw_badge(dc, cell, u16(t.status), palette::status_tone(t.status), ui::f_small());
                break;
            default:
                if (g_searchMode)
                    draw_marked(dc, one_line(t.last), t.last_marks, cell, ui::C.text_muted, ui::f_small(), selected);
                else ui::draw_text(dc, u16(one_line(t.last)), cell, ui::C.text_muted, ui::f_small(), fmt | DT_NOPREFIX);
                break;
            }
        }
    }
    // A light divider under every row.
    ui::fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, RGB(240, 243, 247));
    ui::draw_focus(dc, r, dis->itemState, 1);
}

void AdjustColumns() {
    if (!g_fileList) return;
    RECT rc;
    GetClientRect(g_fileList, &rc);
    // A list not yet sized (4 scaled pixels or less) keeps its widths.
    if (rc.right <= ui::scale(4)) return;
    std::array<int, 7> w = file_columns(rc.right, ui::dpi(), g_searchMode);
    // A width the user dragged stands; the last column takes up the difference.
    const std::vector<int> user = user_widths();
    int spare = 0;
    for (size_t i = 0; i < 6; ++i) {
        // A column whose default is 0 in this mode stays hidden, whatever width was saved. Example
        // at 96 DPI: a default of 200 and a saved 150 leave 50 spare, which goes to the last
        // column.
        if (user[i] <= 0 || w[i] == 0) continue;
        spare += w[i] - ui::scale(user[i]);
        w[i] = ui::scale(user[i]);
    }
    // The last column keeps at least 60 scaled pixels.
    w[6] = std::max(ui::scale(60), w[6] + spare);
    // Setting a width repaints the header and every visible row, even when it is the same.
    for (int i = 0; i < 7; ++i) {
        int want = w[static_cast<size_t>(i)];
        if (SendMessageW(g_fileList, LVM_GETCOLUMNWIDTH, i, 0) != want)
            SendMessageW(g_fileList, LVM_SETCOLUMNWIDTH, i, want);
    }
}

void SetFileRowCount(size_t n, bool keep_place) {
    if (!keep_place) {
        // Clearing "every row" (index -1) visits each row of the old list; only the
        // selected and the focused ones hold a state.
        LVITEMW none = {};
        none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        for (UINT which : {UINT(LVNI_SELECTED), UINT(LVNI_FOCUSED)}) {
            int row = -1;
            // Each call finds the next row after row that holds the state, starting from -1, until
            // -1 comes back.
            while ((row = static_cast<int>(SendMessageW(g_fileList, LVM_GETNEXTITEM, static_cast<WPARAM>(row),
                                                        which))) >= 0)
                SendMessageW(g_fileList, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&none));
        }
    }
    // With keep_place the count changes without scrolling; otherwise the old selection is gone and
    // the list is scrolled to row 0.
    SendMessageW(g_fileList, LVM_SETITEMCOUNT, n, keep_place ? LVSICF_NOSCROLL : 0);
    if (!keep_place && n > 0) SendMessageW(g_fileList, LVM_ENSUREVISIBLE, 0, FALSE);
    InvalidateRect(g_fileList, nullptr, TRUE);
    // The preview follows whatever is selected after the change.
    PreviewFollowSelection();
}

int64_t RowFileId(int row) {
    // 0 for no row, and for a row past the current results.
    if (row < 0) return 0;
    size_t n = static_cast<size_t>(row);
    if (g_searchMode) return n < g_viewHits.size() ? g_viewHits[n].file_id : 0;
    return n < g_viewFiles.size() ? g_viewFiles[n].id : 0;
}

std::wstring RowFullPath(int row) {
    int64_t id = RowFileId(row);
    if (id == 0) return L"";
    // The file is read again, so the path follows the current record; empty when the file or its
    // course is gone.
    FileRow f = g_db.get_file(id);
    return f.id == 0 ? L"" : full_path(f);
}

bool OnFileListNotify(const NMHDR* nm) {
    // Returns true when the notification was handled; LVN_ITEMCHANGED updates the preview but
    // still returns false.
    if (nm->hwndFrom != g_fileList) return false;
    // Read only for NM_DBLCLK and NM_RCLICK.
    auto* act = reinterpret_cast<const NMITEMACTIVATE*>(nm);
    if (nm->code == LVN_GETDISPINFOW) {
        // The row's texts for readers of the list (screen readers, type-ahead).
        auto* di = reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(nm));
        RowText t;
        // Subitems 0..6 map to the seven columns, and any other reads as empty. lstrcpynW cuts the
        // text to the caller's buffer.
        if ((di->item.mask & LVIF_TEXT) && di->item.pszText && di->item.cchTextMax > 0 &&
            row_text(di->item.iItem, t)) {
            const std::string* cols[7] = {&t.name, &t.course, &t.category, &t.size, &t.time, &t.status, &t.last};
            int sub = di->item.iSubItem;
            std::wstring w = sub >= 0 && sub < 7 ? u16(*cols[sub]) : std::wstring();
            lstrcpynW(di->item.pszText, w.c_str(), di->item.cchTextMax);
        }
        return true;
    }
    if (nm->code == NM_DBLCLK) {
        std::wstring path = RowFullPath(act->iItem);
        if (!path.empty()) shell_open(path);
        return true;
    }
    if (nm->code == NM_RCLICK) {
        // ptAction is in list client coordinates, which ShowContextMenu expects.
        ShowContextMenu(act->ptAction.x, act->ptAction.y, act->iItem);
        return true;
    }
    if (nm->code == LVN_ITEMCHANGED) PreviewFollowSelection();
    return false;
}

HMENU BuildCourseMenu() { return build_menu(kCourseMenu); }

HMENU BuildFileMenu() { return build_menu(file_menu()); }

void ShowContextMenu(int x, int y, int item) {
    int64_t id = RowFileId(item);
    // Clicks off the rows (item -1) or on rows without a file open no menu.
    if (id == 0) return;
    POINT pt = {x, y};
    ClientToScreen(g_fileList, &pt);
    int cmd = track_menu(BuildFileMenu(), pt, 0);
    if (cmd > 0) RunFileMenuCommand(id, cmd);
}

void RunFileMenuCommand(int64_t file_id, int cmd) {
    FileRow f = g_db.get_file(file_id);
    // The file is read again, since the row may have gone since the menu opened.
    if (f.id == 0) return;
    const std::vector<std::string>& cats = category_list();
    const std::vector<std::string>& states = file_status_list();
    size_t n_cats = std::min<size_t>(cats.size(), 16);
    // Category ids are checked first, then status ids, then the fixed commands, so neither range
    // may take a fixed command's id. Only a category change is logged.
    if (cmd >= kFileCategory && static_cast<size_t>(cmd - kFileCategory) < n_cats) {
        const std::string& cat = cats[static_cast<size_t>(cmd - kFileCategory)];
        if (stored_or_shown(g_db.set_file_meta(f.id, cat, f.status, f.tags))) Log(category_log_line(f.name, cat));
        RefreshCurrentView();
        return;
    }
    // <= takes in the extra clear item, which maps to an empty status.
    if (cmd >= kFileStatus && static_cast<size_t>(cmd - kFileStatus) <= states.size()) {
        size_t k = static_cast<size_t>(cmd - kFileStatus);
        stored_or_shown(g_db.set_file_meta(f.id, f.category, k < states.size() ? states[k] : "", f.tags));
        RefreshCurrentView();
        return;
    }
    // Empty when the course is gone; open, reveal and copy then do nothing.
    std::wstring path = full_path(f);
    switch (cmd) {
    case kFileOpen:
        if (!path.empty()) shell_open(path);
        break;
    case kFileReveal:
        if (!path.empty()) shell_reveal(path);
        break;
    case kFileTags:
        edit_tags(f);
        break;
    case kFileCopyPath:
        if (!path.empty() && copy_to_clipboard(path)) Log(copied_path_log_line(u8(path)));
        break;
    case kFileRemove:
        // The removal asks first, and No returns without refreshing anything.
        if (!MsgYN(g_hwnd, L"仅从软件索引中移除该记录，磁盘文件不受影响。是否继续？", kCaption, MB_ICONQUESTION))
            return;
        if (!stored_or_shown(g_db.delete_file(f.id))) return;
        // The course list is rebuilt as well, because its badges count the indexed files.
        RefreshCourseList();
        RefreshCurrentView();
        UpdateStatusStats();
        break;
    }
}
