// The files page with many files and what it tells the user: a virtual list
// that shows 20,000 rows at once, course counts that follow every change,
// and a status bar that says what happened.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/testkit.h"
#include "core/paths.h"
#include "core/utf.h"
#include "library/scan.h"
#include "shell/geometry.h"
#include "shell/library_cmds.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/tasks.h"
#include "shell/ui.h"
#include "window_kit.h"

namespace {

class FilesPage : public kit::MainWindowTest {
protected:
    void TearDown() override {
        release = true;
        kit::cancel_after();
        MainWindowTest::TearDown();
    }

    // A course whose records (not files) number n; names "资料 00001.pdf"….
    Course seed_records(const std::string& name, int n) {
        Course c = kit::seed_course(tmp / "courses", name, {});
        Database db;
        EXPECT_TRUE(db.open(default_db_path()));
        std::vector<FileRow> rows(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            char num[16];
            snprintf(num, sizeof num, "%05d", i + 1);
            FileRow& f = rows[static_cast<size_t>(i)];
            f.course_id = c.id;
            f.name = std::string("资料 ") + num + ".pdf";
            f.rel_path = "课件/" + f.name;
            f.ext = "pdf";
            f.category = "课件";
            f.size = 1000 + i;
            f.mtime = 1700000000 + i;
        }
        std::vector<std::string> errors;
        db.upsert_files(rows, errors);
        return c;
    }

    int rows() const { return static_cast<int>(SendMessageW(g_fileList, LVM_GETITEMCOUNT, 0, 0)); }

    void click_course(int row) {
        RECT r;
        SendMessageW(g_courseList, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
        LPARAM at = MAKELPARAM(r.left + 20, (r.top + r.bottom) / 2);
        PostMessageW(g_courseList, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(g_courseList, WM_LBUTTONUP, 0, at);
    }

    std::atomic<bool> release{false};
};

// A course of 20,000 records lists at once: the list holds a count, not
// 20,000 items, every row draws from the one query, and the window answers
// a message right after the click.
TEST_F(FilesPage, TwentyThousandFilesShowAtOnceInAVirtualList) {
    seed_records("小课", 3);
    seed_records("大课", 20000);
    start();
    ShowPage(1);
    EXPECT_TRUE(GetWindowLongW(g_fileList, GWL_STYLE) & LVS_OWNERDATA);
    click_course(1);
    kit::pump_for(200);
    ASSERT_EQ(g_selCourse, 1);
    EXPECT_EQ(rows(), 20000);
    EXPECT_EQ(g_courseItems[1].badge, L"20000");
    EXPECT_EQ(StatusText(0), L"当前课程：大课 ｜ 共 20000 个文件");
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutW(g_hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer));

    // The last row is drawn from the records like the first.
    SendMessageW(g_fileList, LVM_ENSUREVISIBLE, 19999, FALSE);
    wchar_t text[64] = {};
    LVITEMW it = {};
    it.pszText = text;
    it.cchTextMax = 64;
    SendMessageW(g_fileList, LVM_GETITEMTEXTW, 19999, reinterpret_cast<LPARAM>(&it));
    EXPECT_STREQ(text, L"资料 20000.pdf");
    screenshot("files-20000-end");

    click_course(0);
    kit::pump_for(200);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(SendMessageW(g_fileList, LVM_GETTOPINDEX, 0, 0), 0);  // a new course starts at its top
}

// The course's badge follows an import, a scan and a removal.
TEST_F(FilesPage, BadgesFollowImportScanAndDelete) {
    Course c = seed_records("数据结构", 0);
    start();
    ShowPage(1);
    EXPECT_EQ(g_courseItems[0].badge, L"0");
    std::vector<std::wstring> files;
    for (int i = 0; i < 5; ++i) {
        std::wstring p = tmp / ("in/链表" + std::to_string(i) + ".txt");
        testkit::write(p, "x");
        files.push_back(p);
    }
    StartImport(files);
    ASSERT_TRUE(kit::pump_until([] { return !g_busy; }, 15000));
    EXPECT_EQ(g_courseItems[0].badge, L"5");
    EXPECT_EQ(rows(), 5);
    EXPECT_NE(StatusText(0).find(L"导入完成"), std::wstring::npos) << u8(StatusText(0));

    testkit::write(path_join(u16(c.root_path), L"课件/新加.txt"), "x");
    command(kCmdScan);
    ASSERT_TRUE(kit::pump_until([] { return !g_busy; }, 15000));
    EXPECT_EQ(g_courseItems[0].badge, L"6");

    kit::g_answers = {IDYES};
    RunFileMenuCommand(RowFileId(0), kFileRemove);
    EXPECT_EQ(g_courseItems[0].badge, L"5");
    EXPECT_EQ(rows(), 5);
}

// A stopped task says so and how far it got; the note stays through a form
// but gives way to the page's own status on a page change.
TEST_F(FilesPage, StoppedTaskSaysItStoppedAndPageChangeClearsTheNote) {
    Course c = seed_records("操作系统", 2);
    start();
    ShowPage(1);
    RunTask(
        L"建索引",
        [this] {
            PostProgress(40);
            while (!release && !g_cancel) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        c.id);
    kit::pump_for(200);
    // 停止 by the mouse, at the pill.
    RECT r;
    GetClientRect(g_pillStop, &r);
    LPARAM mid = MAKELPARAM(r.right / 2, r.bottom / 2);
    PostMessageW(g_pillStop, WM_LBUTTONDOWN, MK_LBUTTON, mid);
    PostMessageW(g_pillStop, WM_LBUTTONUP, 0, mid);
    ASSERT_TRUE(kit::pump_until([] { return !g_busy; }, 5000));
    EXPECT_EQ(StatusText(0), L"已停止建索引（已完成 40%）");

    kit::g_on_form = [](HWND) { return IDCANCEL; };
    command(kCmdSettings);
    EXPECT_EQ(StatusText(0), L"已停止建索引（已完成 40%）");

    ShowPage(2);
    EXPECT_EQ(StatusText(0), L"就绪");
    EXPECT_FALSE(ui::g_pill[g_pillFiles].active);  // the timetable page is not the files page
    ShowPage(1);
    EXPECT_EQ(StatusText(0), L"当前课程：操作系统 ｜ 共 2 个文件");
    EXPECT_TRUE(ui::g_pill[g_pillFiles].active);

    kit::g_on_form = [](HWND) { return IDOK; };
    Sleep(420);
    command(kCmdSettings);
    EXPECT_EQ(StatusText(0), L"设置已保存");
}

// A status longer than its part ends in "…" and fits, at 100 % to 200 %.
TEST_F(FilesPage, LongStatusIsShortenedToItsPart) {
    start();
    std::wstring long_text = L"当前课程：";
    for (int i = 0; i < 12; ++i) long_text += L"计算机组成原理与体系结构";
    for (int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        RECT suggested = {0, 0, std::min(1900, scale_at(dpi, 1100)), std::min(1040, scale_at(dpi, 700))};
        SendMessageW(g_hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        kit::pump_for(100);
        SetStatusText(0, long_text);
        std::wstring shown = StatusText(0);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), L'…');
        EXPECT_EQ(long_text.compare(0, shown.size() - 1, shown, 0, shown.size() - 1), 0);
        RECT part;
        SendMessageW(g_status, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
        HDC dc = GetDC(g_status);
        HGDIOBJ old = SelectObject(dc, g_font);
        SIZE sz = {};
        GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &sz);
        SelectObject(dc, old);
        ReleaseDC(g_status, dc);
        EXPECT_LE(sz.cx, part.right - part.left);
        screenshot("status-long-dpi" + std::to_string(dpi));
    }
}

// A column the user widened keeps its width through a refresh, a course
// click and a restart.
TEST_F(FilesPage, DraggedColumnWidthPersists) {
    seed_records("高等数学", 3);
    seed_records("线性代数", 2);
    start();
    ShowPage(1);
    HWND header = reinterpret_cast<HWND>(SendMessageW(g_fileList, LVM_GETHEADER, 0, 0));
    RECT item;
    SendMessageW(header, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));  // 分类
    int before = item.right - item.left;
    int y = (item.top + item.bottom) / 2;
    PostMessageW(header, WM_MOUSEMOVE, 0, MAKELPARAM(item.right - 1, y));
    PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(item.right - 1, y));
    PostMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(item.right + 40, y));
    PostMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(item.right + 40, y));
    kit::pump_for(200);
    int widened = static_cast<int>(SendMessageW(g_fileList, LVM_GETCOLUMNWIDTH, 2, 0));
    EXPECT_NEAR(widened, before + 41, 2);

    kit::press(VK_F5);
    kit::pump_for(100);
    click_course(1);
    kit::pump_for(200);
    EXPECT_EQ(SendMessageW(g_fileList, LVM_GETCOLUMNWIDTH, 2, 0), widened);
    EXPECT_EQ(g_db.get_setting("file_columns", ""), "0,0," + std::to_string(widened) + ",0,0,0");
}

// Deleting one of three courses shows the next, not the text for a window
// without courses.
TEST_F(FilesPage, DeletingACourseShowsTheNextOne) {
    seed_records("甲", 1);
    seed_records("乙", 2);
    seed_records("丙", 3);
    start();
    ShowPage(1);
    click_course(1);
    kit::pump_for(100);
    kit::g_answers = {IDYES};
    command(kCmdDeleteCourse);
    ASSERT_EQ(g_courses.size(), 2u);
    ASSERT_TRUE(CurrentCourse().has_value());
    EXPECT_EQ(CurrentCourse()->name, "丙");
    EXPECT_EQ(rows(), 3);
}

}  // namespace
