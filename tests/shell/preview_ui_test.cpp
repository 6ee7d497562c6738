// The preview under the search hits in the real main window, driven by real
// input: a query typed, a result clicked, F3 / Shift+F3 and the buttons
// walking the hits, the page, and the note of a text cut at indexing
// (build/search-preview-dpiN.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "common/testkit.h"
#include "core/paths.h"
#include "core/utf.h"
#include "library/course_folder.h"
#include "library/index_build.h"
#include "library/scan.h"
#include "shell/geometry.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/preview.h"
#include "shell/search_page.h"
#include "window_kit.h"

namespace {

class Preview : public kit::MainWindowTest {
protected:
    // A lecture with three hits of 进程 over two pages, and a short exercise.
    void start_with_lecture() {
        Database db;
        ASSERT_TRUE(db.open(default_db_path()));
        Course c;
        c.name = "操作系统";
        c.term = "2025 秋";
        std::wstring folder;
        ASSERT_EQ(add_course_with_folder(db, c, tmp / "courses", folder), CourseCreate::ok);
        std::string filler;
        for (int i = 0; i < 12; ++i) filler += "操作系统管理计算机的硬件与软件资源，并为程序提供公共服务。";
        testkit::write(path_join(folder, L"讲义/第2章 进程管理.txt"),
                       "----- 第 1 页 -----\n" + filler + "进程是程序的一次执行。" + filler +
                           "\n----- 第 2 页 -----\n" + filler + "进程调度决定下一个运行的进程。" + filler);
        testkit::write(path_join(folder, L"习题/死锁.txt"), "死锁的四个必要条件，与进程有关。");
        std::atomic<bool> stop{false};
        scan_course(db, c, stop, nullptr);
        build_index(db, c, stop, nullptr);
        for (const FileRow& f : db.list_files(c.id, ""))
            if (f.name == "第2章 进程管理.txt") lecture = f.id;
        // The note a text cut at indexing keeps, as the index writes it.
        ASSERT_TRUE(db.set_file_indexed(lecture, true, cut_note()));
        start();
        ShowPage(1);
        kit::pump_for(200);
    }

    int row_of(int64_t id) const {
        for (size_t i = 0; i < g_viewHits.size(); ++i)
            if (g_viewHits[i].file_id == id) return static_cast<int>(i);
        return -1;
    }

    static void click(HWND h, int x, int y) {
        const LPARAM at = MAKELPARAM(x, y);
        PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(h, WM_LBUTTONUP, 0, at);
        kit::pump_for(100);
    }

    static void click_button(HWND b) {
        RECT r;
        GetClientRect(b, &r);
        click(b, r.right / 2, r.bottom / 2);
    }

    // Pixels of the colour along the pane's text, sampled every other pixel.
    static int pixels_of(COLORREF color) {
        RECT rc;
        GetClientRect(g_previewPane, &rc);
        HDC dc = GetDC(g_previewPane);
        int n = 0;
        for (int y = rc.top; y < rc.bottom; y += 3)
            for (int x = rc.left; x < rc.right; x += 2) n += GetPixel(dc, x, y) == color;
        ReleaseDC(g_previewPane, dc);
        return n;
    }

    int64_t lecture = 0;
};

TEST_F(Preview, WalksTheHitsOfTheClickedResultWithPageAndNote) {
    start_with_lecture();
    EXPECT_FALSE(IsWindowVisible(g_previewPane));
    SetForegroundWindow(g_hwnd);
    kit::press('F', {VK_CONTROL});
    kit::pump_for(50);
    kit::type_text(L"进程");
    ASSERT_TRUE(kit::pump_until([] { return g_searchMode && g_viewQuery == "进程"; }, 3000));
    ASSERT_EQ(g_viewHits.size(), 2u);
    EXPECT_TRUE(IsWindowVisible(g_previewPane));
    EXPECT_TRUE(IsWindowVisible(g_btnNextHit));
    // The list gave the pane its lower part.
    RECT list, pane;
    GetWindowRect(g_fileList, &list);
    GetWindowRect(g_previewPane, &pane);
    EXPECT_LE(list.bottom, pane.top);

    const int row = row_of(lecture);
    ASSERT_GE(row, 0);
    RECT r = {};
    r.left = LVIR_BOUNDS;
    SendMessageW(g_fileList, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    click(g_fileList, r.left + 200, (r.top + r.bottom) / 2);
    ASSERT_TRUE(kit::pump_until([] { return PreviewHitCount() == 3; }, 3000));
    EXPECT_EQ(PreviewHitIndex(), 0);
    EXPECT_EQ(PreviewInfo(), L"第2章 进程管理.txt · 第 1 / 3 处 · 第 1 页");
    EXPECT_EQ(PreviewNote(), u16(cut_note()));
    EXPECT_FALSE(IsWindowEnabled(g_btnPrevHit));

    SetFocus(g_fileList);
    kit::press(VK_F3);
    kit::pump_for(50);
    EXPECT_EQ(PreviewHitIndex(), 1);
    EXPECT_EQ(PreviewInfo(), L"第2章 进程管理.txt · 第 2 / 3 处 · 第 2 页");
    for (int dpi : {96, 144, 192}) {
        RECT suggested = {0, 0, std::min(1900, scale_at(dpi, 1100)), std::min(1040, scale_at(dpi, 700))};
        SendMessageW(g_hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        kit::pump_for(150);
        screenshot("search-preview-dpi" + std::to_string(dpi));
        // The hit on the strong marker, the other term in the window on the light one.
        EXPECT_GT(pixels_of(ui::C.mark_focus), 4) << dpi;
        EXPECT_GT(pixels_of(ui::C.mark), 4) << dpi;
    }
    kit::press(VK_F3);
    kit::press(VK_F3);  // past the last hit: stays there
    kit::pump_for(50);
    EXPECT_EQ(PreviewHitIndex(), 2);
    EXPECT_FALSE(IsWindowEnabled(g_btnNextHit));
    kit::press(VK_F3, {VK_SHIFT});
    kit::pump_for(50);
    EXPECT_EQ(PreviewHitIndex(), 1);
    click_button(g_btnPrevHit);
    EXPECT_EQ(PreviewHitIndex(), 0);
    click_button(g_btnNextHit);
    EXPECT_EQ(PreviewHitIndex(), 1);

    // The other result: its own hits from the start, and no note.
    r.left = LVIR_BOUNDS;
    SendMessageW(g_fileList, LVM_GETITEMRECT, 1 - row, reinterpret_cast<LPARAM>(&r));
    click(g_fileList, r.left + 200, (r.top + r.bottom) / 2);
    ASSERT_TRUE(kit::pump_until([] { return PreviewHitCount() == 1; }, 3000));
    EXPECT_EQ(PreviewHitIndex(), 0);
    EXPECT_EQ(PreviewNote(), L"");

    SetFocus(g_searchEdit);
    kit::press(VK_ESCAPE);
    ASSERT_TRUE(kit::pump_until([] { return !g_searchMode; }, 3000));
    EXPECT_FALSE(IsWindowVisible(g_previewPane));
}

}  // namespace
