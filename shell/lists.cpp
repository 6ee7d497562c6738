#include "shell/lists.h"

#include <algorithm>

#include "core/util.h"
#include "shell/main.h"

std::vector<Course> g_courses;
std::vector<ui::CourseItem> g_courseItems;
int g_selCourse = -1;
int g_hotCourse = -1;
std::vector<FileRow> g_viewFiles;
std::vector<SearchHit> g_viewHits;
bool g_searchMode = false;
int g_hotRow = -1;
std::wstring g_colNames[7];

namespace {

struct Column {
    int width;
    int minimum;
};
const Column kColumns[6] = {{224, 150}, {108, 78}, {78, 58}, {74, 62}, {104, 88}, {78, 58}};

ui::CourseItem course_item(const Course& c) {
    ui::CourseItem it;
    it.title = u16(c.name);
    std::string sub = c.term;
    if (!c.teacher.empty()) sub += (sub.empty() ? "" : " · ") + c.teacher;
    if (sub.empty()) sub = c.status.empty() ? "未设置" : c.status;
    it.subtitle = u16(sub);
    int total = 0, indexed = 0;
    g_db.index_stat(c.id, total, indexed);
    it.badge = std::to_wstring(total);
    it.status = c.status;
    return it;
}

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
    if (row == hot) return;
    hot = row;
    InvalidateRect(h, nullptr, FALSE);
}

LRESULT erase_surface(HWND h, HDC dc) {
    RECT rc;
    GetClientRect(h, &rc);
    ui::fill(dc, rc, ui::C.surface);
    return 1;
}

void track_leave(HWND h) {
    TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, h, 0};
    TrackMouseEvent(&tme);
}

void set_subitem(int row, int col, const std::string& text) {
    std::wstring w = u16(text);
    LVITEMW it = {};
    it.mask = LVIF_TEXT;
    it.iItem = row;
    it.iSubItem = col;
    it.pszText = w.data();
    SendMessageW(g_fileList, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

COLORREF row_fill(int n, bool selected) {
    if (selected) return ui::C.pressed;
    if (n == g_hotRow) return ui::C.hover;
    return n % 2 ? ui::C.tint : ui::C.surface;
}

ui::Tone status_tone(const std::string& status) {
    if (status == "已提交" || status == "正文命中") return {ui::C.accent, ui::C.pressed};
    if (status == "已批改") return {ui::C.good, RGB(230, 245, 235)};
    if (status == "进行中") return {ui::C.amber, RGB(254, 240, 228)};
    return {ui::C.text_muted, RGB(241, 242, 245)};
}

struct RowText {
    std::string name, course, category, size, time, status, last, ext;
};

bool row_text(int n, RowText& t) {
    static int64_t s_cachedId = -1;
    static std::wstring s_cachedName;
    if (g_searchMode) {
        if (n >= static_cast<int>(g_viewHits.size())) return false;
        const SearchHit& h = g_viewHits[n];
        t = {h.name, h.course_name, h.category, format_size(h.size), format_time(h.mtime),
             h.body_hit ? "正文命中" : "文件名", h.snippet, h.ext};
        return true;
    }
    if (n >= static_cast<int>(g_viewFiles.size())) return false;
    const FileRow& f = g_viewFiles[n];
    if (f.course_id != s_cachedId) {
        s_cachedId = f.course_id;
        s_cachedName = u16(g_db.get_course(f.course_id).name);
    }
    t = {f.name, u8(s_cachedName), f.category, format_size(f.size), format_time(f.mtime),
         f.status.empty() ? "—" : f.status, f.rel_path, f.ext};
    return true;
}

void draw_ext_tile(HDC dc, const RECT& cell, const std::string& ext) {
    using ui::scale;
    ui::Tone tone = ui::ext_tone(ext);
    int top = (cell.top + cell.bottom - scale(24)) / 2;
    RECT tile = {cell.left, top, cell.left + scale(24), top + scale(24)};
    ui::round_rect(dc, tile, scale(6), tone.bg, CLR_NONE, 0);
    std::wstring label = u16(ext).substr(0, 4);
    for (wchar_t& c : label) c = towupper(c);
    if (label.empty()) label = L"·";
    ui::draw_text(dc, label, tile, tone.fg, ui::get_font(scale(9), 700),
                  DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

}  // namespace

void RefreshCourseList() {
    g_courses = g_db.list_courses();
    g_courseItems.clear();
    SendMessageW(g_courseList, LB_RESETCONTENT, 0, 0);
    for (const Course& c : g_courses) {
        g_courseItems.push_back(course_item(c));
        SendMessageW(g_courseList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L""));
    }
    int n = static_cast<int>(g_courses.size());
    if (n == 0) g_selCourse = -1;
    else if (g_selCourse >= n) g_selCourse = n - 1;
    if (g_selCourse >= 0) SendMessageW(g_courseList, LB_SETCURSEL, g_selCourse, 0);
    SetWindowTextW(g_lblCourse, (L"课程  " + std::to_wstring(n)).c_str());
    InvalidateRect(g_courseList, nullptr, TRUE);
    UpdateStatusStats();
}

void ShowCurrentCourseFiles() {
    Course* c = CurrentCourse();
    if (!c) {
        SendMessageW(g_fileList, LVM_DELETEALLITEMS, 0, 0);
        return;
    }
    g_searchMode = false;
    g_viewFiles = g_db.list_files(c->id, "");
    SendMessageW(g_fileList, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < g_viewFiles.size(); ++i) {
        const FileRow& f = g_viewFiles[i];
        std::wstring name = u16(f.name);
        LVITEMW it = {};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = static_cast<int>(i);
        it.pszText = name.data();
        it.lParam = static_cast<LPARAM>(i + 1);
        int row = static_cast<int>(SendMessageW(g_fileList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
        std::string rel = f.rel_path;
        replace_all(rel, "\\", "/");
        set_subitem(row, 1, c->name);
        set_subitem(row, 2, f.category);
        set_subitem(row, 3, format_size(f.size));
        set_subitem(row, 4, format_time(f.mtime));
        set_subitem(row, 5, f.status.empty() ? "—" : f.status);
        set_subitem(row, 6, rel);
    }
    AdjustColumns();
    SetStatusText(0, L"当前课程：" + u16(c->name) + L" ｜ 共 " + std::to_wstring(g_viewFiles.size()) +
                         L" 个文件");
}

LRESULT CALLBACK CourseListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    switch (msg) {
    case WM_ERASEBKGND:
        return erase_surface(h, reinterpret_cast<HDC>(wp));
    case WM_PAINT: {
        LRESULT r = DefSubclassProc(h, msg, wp, lp);
        if (g_courseItems.empty())
            paint_empty_lines(h, ui::scale(24), ui::scale(50), ui::scale(52), ui::scale(74), L"还没有课程",
                              L"点击左上角「新建课程」开始");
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
    }
    return DefSubclassProc(h, msg, wp, lp);
}

LRESULT CALLBACK FileListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    switch (msg) {
    case WM_ERASEBKGND:
        return erase_surface(h, reinterpret_cast<HDC>(wp));
    case WM_PAINT: {
        LRESULT r = DefSubclassProc(h, msg, wp, lp);
        if (SendMessageW(h, LVM_GETITEMCOUNT, 0, 0) == 0) {
            RECT rc;
            GetClientRect(h, &rc);
            int cy = rc.bottom / 2;
            bool has_course = CurrentCourse() != nullptr;
            paint_empty_lines(h, cy - ui::scale(20), cy + ui::scale(4), cy + ui::scale(6), cy + ui::scale(30),
                              has_course ? L"本课程还没有资料" : L"还没有选择课程",
                              has_course ? L"把文件拖进来，或用「导入 / 扫描」添加资料"
                                         : L"先在左侧新建一门课程");
        }
        return r;
    }
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lp);
        HWND header = reinterpret_cast<HWND>(SendMessageW(h, LVM_GETHEADER, 0, 0));
        if (nm->hwndFrom != header || nm->code != NM_CUSTOMDRAW) break;
        auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(lp);
        if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (cd->dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
        RECT r = cd->rc;
        ui::fill(cd->hdc, r, ui::C.surface);
        ui::fill(cd->hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, ui::C.border);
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
        set_hot(h, g_hotRow, static_cast<int>(SendMessageW(h, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi))));
        track_leave(h);
        break;
    }
    case WM_MOUSELEAVE:
        set_hot(h, g_hotRow, -1);
        break;
    }
    return DefSubclassProc(h, msg, wp, lp);
}

void DrawCourseRow(const DRAWITEMSTRUCT* dis) {
    ui::fill(dis->hDC, dis->rcItem, ui::C.surface);
    int n = static_cast<int>(dis->itemID);
    if (n < 0 || n >= static_cast<int>(g_courseItems.size())) return;
    ui::draw_course_item(dis->hDC, dis->rcItem, g_courseItems[n], (dis->itemState & ODS_SELECTED) != 0,
                         n == g_hotCourse);
}

void DrawFileRow(const DRAWITEMSTRUCT* dis) {
    using ui::scale;
    HDC dc = dis->hDC;
    RECT r = dis->rcItem;
    int n = static_cast<int>(dis->itemID);
    if (n < 0) {
        ui::fill(dc, r, ui::C.surface);
        return;
    }
    bool selected = (dis->itemState & ODS_SELECTED) != 0;
    ui::fill(dc, r, row_fill(n, selected));
    if (selected) ui::fill(dc, RECT{r.left, r.top, r.left + scale(3), r.bottom}, ui::C.accent);
    RowText t;
    if (row_text(n, t)) {
        const UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
        int x = r.left;
        for (int col = 0; col < 7; ++col) {
            int w = static_cast<int>(SendMessageW(g_fileList, LVM_GETCOLUMNWIDTH, col, 0));
            if (w <= 0) continue;
            RECT cell = {x + scale(10), r.top, x + w - scale(10), r.bottom};
            x += w;
            switch (col) {
            case 0: {
                draw_ext_tile(dc, cell, t.ext);
                RECT name = cell;
                name.left += scale(24) + scale(8);
                ui::draw_text(dc, u16(t.name), name, selected ? ui::C.accent : ui::C.text, ui::f_medium(), fmt);
                break;
            }
            case 1:
                ui::draw_text(dc, u16(t.course), cell, ui::C.text_muted, ui::f_small(), fmt);
                break;
            case 2:
                ui::draw_badge(dc, cell, u16(t.category), ui::category_tone(t.category), ui::f_small());
                break;
            case 3: {
                RECT wide = {cell.left - scale(4), cell.top, cell.right + scale(4), cell.bottom};
                ui::draw_text(dc, u16(t.size), wide, ui::C.text_muted, ui::f_small(),
                              DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
                break;
            }
            case 4:
                ui::draw_text(dc, u16(t.time.substr(0, 10)), cell, ui::C.text_muted, ui::f_small(), fmt);
                break;
            case 5:
                if (!g_searchMode && t.status == "—")
                    ui::draw_text(dc, L"—", cell, ui::C.text_faint, ui::f_small(), fmt);
                else
                    ui::draw_badge(dc, cell, u16(t.status), status_tone(t.status), ui::f_small());
                break;
            default:
                ui::draw_text(dc, u16(t.last), cell, ui::C.text_faint, ui::f_small(), fmt);
                break;
            }
        }
    }
    ui::fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, RGB(240, 243, 247));
}

void AdjustColumns() {
    using ui::scale;
    if (!g_fileList) return;
    RECT rc;
    GetClientRect(g_fileList, &rc);
    int avail = rc.right - scale(4);
    if (avail <= 0) return;
    int w[6], sum = 0;
    for (int i = 0; i < 6; ++i) {
        w[i] = (i == 1 && !g_searchMode) ? 0 : scale(kColumns[i].width);
        sum += w[i];
    }
    int last = scale(110);
    if (avail < sum + last && sum > 0) {
        int total = sum;
        sum = 0;
        for (int i = 0; i < 6; ++i) {
            if (w[i] == 0) continue;
            w[i] = std::max(scale(kColumns[i].minimum),
                            static_cast<int>(static_cast<double>(scale(kColumns[i].width)) * (avail - last) / total));
            sum += w[i];
        }
    }
    for (int i = 0; i < 6; ++i) SendMessageW(g_fileList, LVM_SETCOLUMNWIDTH, i, w[i]);
    SendMessageW(g_fileList, LVM_SETCOLUMNWIDTH, 6, std::max(last, avail - sum));
}
