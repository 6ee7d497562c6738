#include "shell/search_page.h"

#include <string>

#include "core/util.h"
#include "library/list_text.h"
#include "shell/lists.h"
#include "shell/main.h"

namespace {

constexpr int kMaxHits = 500;

std::string control_text(HWND h, int max_chars) {
    std::wstring buf(static_cast<size_t>(max_chars) + 1, L'\0');
    int n = GetWindowTextW(h, buf.data(), max_chars + 1);
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return u8(buf);
}

void fill_hit_rows() {
    SendMessageW(g_fileList, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < g_viewHits.size(); ++i) {
        const SearchHit& h = g_viewHits[i];
        int row = InsertFileRow(i, h.name);
        SetFileRowTexts(row, {h.course_name, h.category, format_size(h.size), format_time(h.mtime),
                              h.body_hit ? "正文命中" : "仅文件名", h.snippet});
    }
}

}  // namespace

LRESULT CALLBACK SearchEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_KEYDOWN && wp == VK_RETURN) {
        PostMessageW(g_hwnd, WM_COMMAND, MAKEWPARAM(kIdSearch, BN_CLICKED), 0);
        return 0;
    }
    if (msg == WM_KEYDOWN && wp == VK_ESCAPE) {
        SetWindowTextW(h, L"");
        PostMessageW(g_hwnd, WM_COMMAND, MAKEWPARAM(kIdReset, BN_CLICKED), 0);
        return 0;
    }
    // The edit would beep at the Enter and Escape characters that follow the keys.
    if (msg == WM_CHAR && (wp == L'\r' || wp == 27)) return 0;
    return DefSubclassProc(h, msg, wp, lp);
}

void DoSearch() {
    std::string query = trim(control_text(g_searchEdit, 511));
    if (query.empty()) {
        ShowCurrentCourseFiles();
        return;
    }
    Course* c = CurrentCourse();
    bool this_course = SendMessageW(g_scopeCombo, CB_GETCURSEL, 0, 0) == 1;
    int64_t course_id = this_course && c ? c->id : 0;
    std::string type = search_type_filter(control_text(g_typeCombo, 63));

    g_searchMode = true;
    g_viewHits = search_library(g_db, query, course_id, type, kMaxHits);
    fill_hit_rows();
    AdjustColumns();
    SetStatusText(0, u16(search_status_text(query, g_viewHits.size())));
    Log(search_log_line(query, g_viewHits.size(), type));
}
