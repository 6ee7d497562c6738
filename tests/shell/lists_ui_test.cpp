// The files page with many files and what it tells the user: a virtual list
// that shows 20,000 rows at once, course counts that follow every change,
// and a status bar that says what happened.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/testkit.h"
#include "core/util.h"
#include "library/course_folder.h"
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
        Database db;
        EXPECT_TRUE(db.open(default_db_path()));
        Course c;
        c.name = name;
        c.term = "2025 秋";
        std::wstring folder;
        EXPECT_EQ(add_course_with_folder(db, c, tmp / "courses", folder), CourseCreate::ok);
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

    testkit::write(path_join(u16(c.root_path), L"课件/新加.txt"), "x");
    command(kCmdScan);
    ASSERT_TRUE(kit::pump_until([] { return !g_busy; }, 15000));
    EXPECT_EQ(g_courseItems[0].badge, L"6");

    kit::g_answers = {IDYES};
    RunFileMenuCommand(RowFileId(0), kFileRemove);
    EXPECT_EQ(g_courseItems[0].badge, L"5");
    EXPECT_EQ(rows(), 5);
}

}  // namespace
