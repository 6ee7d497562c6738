// The search page and the file menu in the real main window: hits with
// snippets, the scope and type filters, an empty result, and a menu choice
// that changes the database.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "common/testkit.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/utf.h"
#include "library/course_folder.h"
#include "library/index_build.h"
#include "library/scan.h"
#include "shell/geometry.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/search_page.h"
#include "window_kit.h"

namespace {

class SearchPage : public kit::MainWindowTest {
protected:
    // Two indexed courses; the first is selected at start.
    void start_with_courses() {
        seed("信号与系统", {{"课件/第1章 傅里叶变换.txt", "傅里叶变换把信号分解为不同频率的正弦分量。"},
                            {"作业/作业1.md", "用傅里叶级数展开方波。"},
                            {"参考文献/拉普拉斯.txt", "拉普拉斯变换与收敛域。"}});
        seed("数字图像处理", {{"课件/频域滤波.txt", "图像的傅里叶频谱与滤波器设计。"}});
        start();
        ShowPage(1);
        kit::pump_for(200);
    }

    void seed(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        Database db;
        ASSERT_TRUE(db.open(default_db_path()));
        Course c;
        c.name = name;
        c.term = "2025 秋";
        std::wstring folder;
        ASSERT_EQ(add_course_with_folder(db, c, tmp / "courses", folder), CourseCreate::ok);
        for (const auto& f : files) testkit::write(path_join(folder, u16(f.first)), f.second);
        std::atomic<bool> stop{false};
        scan_course(db, c, stop, nullptr);
        build_index(db, c, stop, nullptr);
    }

    // Puts the query in the box and presses Enter at once, then waits for the hits.
    void search_for(const std::wstring& query) {
        kit::pump_for(450);  // past the debounce of an earlier search
        SetWindowTextW(g_searchEdit, query.c_str());
        SendMessageW(g_searchEdit, WM_KEYDOWN, VK_RETURN, 0);
        settle();
    }

    // Until the newest search has shown its hits (they come from another thread).
    void settle() {
        kit::pump_for(50);
        ASSERT_TRUE(kit::pump_until([] { return !SearchPending(); }, 5000));
    }

    int search_lines() const {
        return static_cast<int>(std::count_if(log.begin(), log.end(),
                                              [](const std::string& l) { return l.rfind("检索「", 0) == 0; }));
    }

    int item_count() const { return static_cast<int>(SendMessageW(g_fileList, LVM_GETITEMCOUNT, 0, 0)); }
};

TEST_F(SearchPage, EnterShowsHitsWithSnippetsAndEscapeReturnsToTheFiles) {
    start_with_courses();
    ASSERT_EQ(item_count(), 3);
    search_for(L"傅里叶");
    ASSERT_TRUE(g_searchMode);
    ASSERT_EQ(g_viewHits.size(), 3u);
    EXPECT_EQ(item_count(), 3);
    for (const SearchHit& h : g_viewHits) {
        EXPECT_TRUE(h.body_hit) << h.name;
        EXPECT_NE(h.snippet.find("傅里叶"), std::string::npos) << h.snippet;
    }
    EXPECT_TRUE(std::any_of(g_viewHits.begin(), g_viewHits.end(),
                            [](const SearchHit& h) { return h.course_name == "数字图像处理"; }));
    EXPECT_EQ(StatusText(0), L"检索「傅里叶」：命中 3 个文件");
    EXPECT_TRUE(logged("检索「傅里叶」命中 3 个文件"));
    EXPECT_GT(SendMessageW(g_fileList, LVM_GETCOLUMNWIDTH, 1, 0), 0);
    EXPECT_EQ(RowFileId(0), g_viewHits[0].file_id);
    EXPECT_TRUE(file_exists(RowFullPath(0)));
    EXPECT_EQ(RowFileId(3), 0);
    screenshot("shell-search-page1");

    SendMessageW(g_searchEdit, WM_KEYDOWN, VK_ESCAPE, 0);
    kit::pump_until([] { return !g_searchMode; }, 3000);
    EXPECT_FALSE(g_searchMode);
    EXPECT_EQ(kit::window_text(g_searchEdit), L"");
    EXPECT_EQ(item_count(), 3);
    EXPECT_EQ(SendMessageW(g_fileList, LVM_GETCOLUMNWIDTH, 1, 0), 0);
    EXPECT_EQ(StatusText(0), L"当前课程：信号与系统 ｜ 共 3 个文件");
}

TEST_F(SearchPage, ScopeAndTypeNarrowTheHits) {
    start_with_courses();
    SendMessageW(g_scopeCombo, CB_SETCURSEL, 1, 0);
    search_for(L"傅里叶");
    ASSERT_EQ(g_viewHits.size(), 2u);
    for (const SearchHit& h : g_viewHits) EXPECT_EQ(h.course_name, "信号与系统");

    SetWindowTextW(g_typeCombo, L" TXT ");
    search_for(L"傅里叶");
    ASSERT_EQ(g_viewHits.size(), 1u);
    EXPECT_EQ(g_viewHits[0].name, "第1章 傅里叶变换.txt");
    EXPECT_TRUE(logged("检索「傅里叶」命中 1 个文件（类型：txt）"));

    // "全部" is no filter, and the whole scope searches every course again.
    SendMessageW(g_typeCombo, CB_SETCURSEL, 0, 0);
    SendMessageW(g_scopeCombo, CB_SETCURSEL, 0, 0);
    search_for(L"傅里叶");
    EXPECT_EQ(g_viewHits.size(), 3u);
    EXPECT_TRUE(logged("检索「傅里叶」命中 3 个文件"));
}

TEST_F(SearchPage, NoHitsEmptiesTheListAndBlankQueryResets) {
    start_with_courses();
    search_for(L"不存在的词");
    EXPECT_TRUE(g_searchMode);
    EXPECT_EQ(item_count(), 0);
    EXPECT_EQ(StatusText(0), L"检索「不存在的词」：命中 0 个文件");
    screenshot("shell-search-empty");

    search_for(L"   ");
    EXPECT_FALSE(g_searchMode);
    EXPECT_EQ(item_count(), 3);
}

TEST_F(SearchPage, FileMenuChangesTheDatabaseAndKeepsTheSearch) {
    start_with_courses();
    HMENU menu = BuildFileMenu();
    ASSERT_EQ(GetMenuItemCount(menu), 9);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 3)), 6);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 4)), 5);
    wchar_t text[64] = {};
    GetMenuStringW(GetSubMenu(menu, 3), kFileCategory + 3, text, 64, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"参考文献");
    DestroyMenu(menu);

    search_for(L"方波");
    ASSERT_EQ(g_viewHits.size(), 1u);
    int64_t id = RowFileId(0);
    RunFileMenuCommand(id, kFileCategory + 3);
    settle();
    EXPECT_EQ(g_db.get_file(id).category, "参考文献");
    EXPECT_TRUE(logged("已将「作业1.md」归类为：参考文献"));
    // The search ran again, so the row shows the new category.
    ASSERT_TRUE(g_searchMode);
    ASSERT_EQ(g_viewHits.size(), 1u);
    EXPECT_EQ(g_viewHits[0].category, "参考文献");

    RunFileMenuCommand(id, kFileStatus + 2);
    EXPECT_EQ(g_db.get_file(id).status, "已提交");
    RunFileMenuCommand(id, kFileStatus + 4);
    EXPECT_EQ(g_db.get_file(id).status, "");

    kit::g_on_form = [](HWND form) {
        HWND edit = FindWindowExW(form, nullptr, L"EDIT", nullptr);
        SetWindowTextW(edit, L"  重点,期末复习  ");
        return IDOK;
    };
    RunFileMenuCommand(id, kFileTags);
    kit::g_on_form = nullptr;
    EXPECT_EQ(kit::g_forms.back(), L"编辑标签 —— 作业1.md");
    EXPECT_EQ(g_db.get_file(id).tags, "重点,期末复习");

    std::wstring path = RowFullPath(0);
    RunFileMenuCommand(id, kFileCopyPath);
    EXPECT_TRUE(logged("已复制路径：" + u8(path)));
    ASSERT_TRUE(OpenClipboard(g_hwnd));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    auto* clip = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    EXPECT_EQ(std::wstring(clip ? clip : L""), path);
    if (clip) GlobalUnlock(data);
    CloseClipboard();

    kit::g_answers = {IDNO};
    RunFileMenuCommand(id, kFileRemove);
    EXPECT_EQ(g_db.get_file(id).id, id);
    kit::g_answers = {IDYES};
    RunFileMenuCommand(id, kFileRemove);
    EXPECT_EQ(kit::g_boxes.back().text, L"仅从软件索引中移除该记录，磁盘文件不受影响。是否继续？");
    EXPECT_EQ(g_db.get_file(id).id, 0);
    EXPECT_TRUE(file_exists(path));
    settle();
    EXPECT_EQ(item_count(), 0);
    EXPECT_EQ(g_courseItems[0].badge, L"2");
}

// The database refuses the change (a trigger stands in for a locked or
// damaged file): the menu shows the reason and logs no success.
TEST_F(SearchPage, FileMenuFailuresAreShownWithTheirReason) {
    start_with_courses();
    int64_t id = RowFileId(0);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(g_db.exec("CREATE TRIGGER refuse_update BEFORE UPDATE ON files BEGIN SELECT RAISE(ABORT, '只读'); END;"
                          "CREATE TRIGGER refuse_delete BEFORE DELETE ON files BEGIN SELECT RAISE(ABORT, '只读'); END;"));
    std::string category = g_db.get_file(id).category;
    size_t logged_before = log.size();
    RunFileMenuCommand(id, kFileCategory + 3);
    ASSERT_EQ(kit::g_boxes.size(), 1u);
    EXPECT_EQ(kit::g_boxes[0].text, L"操作失败：set_file_meta: 只读");
    EXPECT_EQ(g_db.get_file(id).category, category);
    EXPECT_EQ(log.size(), logged_before);

    kit::g_answers = {IDYES};
    RunFileMenuCommand(id, kFileRemove);
    ASSERT_EQ(kit::g_boxes.size(), 3u);
    EXPECT_EQ(kit::g_boxes[2].text, L"操作失败：delete_file: 只读");
    EXPECT_EQ(g_db.get_file(id).id, id);
}

// Typing searches once the typing pauses, without Enter; Ctrl+F and Ctrl+E
// focus the box, Enter moves to the first hit, Esc clears. The terms are
// marked in the rows (build/search-marks-dpiN.png).
TEST_F(SearchPage, ResultsFollowTheTypingWithTheTermsMarked) {
    start_with_courses();
    SetForegroundWindow(g_hwnd);
    SetFocus(g_fileList);
    kit::press('F', {VK_CONTROL});
    kit::pump_for(50);
    EXPECT_EQ(GetFocus(), g_searchEdit);
    int before = search_lines();
    kit::type_text(L"傅里叶");
    ASSERT_TRUE(kit::pump_until([] { return g_searchMode && g_viewQuery == "傅里叶"; }, 3000));
    EXPECT_EQ(g_viewHits.size(), 3u);
    kit::type_text(L"变换");
    ASSERT_TRUE(kit::pump_until([] { return g_viewQuery == "傅里叶变换"; }, 3000));
    EXPECT_EQ(g_viewHits.size(), 1u);
    // Five characters typed in two bursts: one search per pause, not per key.
    EXPECT_EQ(search_lines() - before, 2);

    for (int dpi : {96, 144, 192}) {
        RECT suggested = {0, 0, std::min(1900, scale_at(dpi, 1100)), std::min(1040, scale_at(dpi, 700))};
        SendMessageW(g_hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        kit::pump_for(150);
        screenshot("search-marks-dpi" + std::to_string(dpi));
        // The marker stands behind the term in the first row.
        RECT row = {};
        row.left = LVIR_BOUNDS;
        SendMessageW(g_fileList, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
        HDC dc = GetDC(g_fileList);
        int marked = 0;
        for (int x = row.left; x < row.right; x += 2) marked += GetPixel(dc, x, (row.top + row.bottom) / 2) == RGB(255, 226, 122);
        ReleaseDC(g_fileList, dc);
        EXPECT_GT(marked, 4) << dpi;
    }

    SetFocus(g_searchEdit);
    kit::press(VK_RETURN);
    kit::pump_for(80);
    EXPECT_EQ(GetFocus(), g_fileList);
    EXPECT_EQ(SendMessageW(g_fileList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
    kit::press('E', {VK_CONTROL});
    kit::pump_for(80);
    EXPECT_EQ(GetFocus(), g_searchEdit);
    DWORD from = 0, to = 0;
    SendMessageW(g_searchEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 5u);
    kit::press(VK_ESCAPE);
    ASSERT_TRUE(kit::pump_until([] { return !g_searchMode; }, 3000));
    EXPECT_EQ(kit::window_text(g_searchEdit), L"");
    EXPECT_EQ(item_count(), 3);
}

// No hit within one course: the list says what was not found and offers
// every course; a click on it searches them all.
TEST_F(SearchPage, EmptyResultInOneCourseOffersEveryCourse) {
    start_with_courses();
    SendMessageW(g_scopeCombo, CB_SETCURSEL, 1, 0);
    g_selCourse = 1;  // 数字图像处理
    SendMessageW(g_courseList, LB_SETCURSEL, 1, 0);
    search_for(L"方波");
    ASSERT_TRUE(g_searchMode);
    EXPECT_EQ(item_count(), 0);
    screenshot("search-empty-one-course");
    RECT rc;
    GetClientRect(g_fileList, &rc);
    LPARAM mid = MAKELPARAM(rc.right / 2, rc.bottom / 2 + 20);
    PostMessageW(g_fileList, WM_LBUTTONDOWN, MK_LBUTTON, mid);
    PostMessageW(g_fileList, WM_LBUTTONUP, 0, mid);
    kit::pump_for(100);
    settle();
    EXPECT_EQ(SendMessageW(g_scopeCombo, CB_GETCURSEL, 0, 0), 0);
    ASSERT_EQ(g_viewHits.size(), 1u);
    EXPECT_EQ(g_viewHits[0].name, "作业1.md");
}

// With the scope 当前课程 a course click searches within the new course;
// with 全部课程 it empties the box and lists the course's files.
TEST_F(SearchPage, CourseClickSearchesWithinItOrClearsTheBox) {
    start_with_courses();
    auto click_course = [](int row) {
        RECT r;
        SendMessageW(g_courseList, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
        LPARAM at = MAKELPARAM(r.left + 20, (r.top + r.bottom) / 2);
        PostMessageW(g_courseList, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(g_courseList, WM_LBUTTONUP, 0, at);
        kit::pump_for(100);
    };
    SendMessageW(g_scopeCombo, CB_SETCURSEL, 1, 0);
    search_for(L"傅里叶");
    ASSERT_EQ(g_viewHits.size(), 2u);
    click_course(1);
    settle();
    EXPECT_EQ(kit::window_text(g_searchEdit), L"傅里叶");
    ASSERT_EQ(g_viewHits.size(), 1u);
    EXPECT_EQ(g_viewHits[0].course_name, "数字图像处理");

    SendMessageW(g_scopeCombo, CB_SETCURSEL, 0, 0);
    click_course(0);
    settle();
    EXPECT_EQ(kit::window_text(g_searchEdit), L"");
    EXPECT_FALSE(g_searchMode);
    EXPECT_EQ(item_count(), 3);
}

}  // namespace

