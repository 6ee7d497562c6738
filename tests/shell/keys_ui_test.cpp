// The keyboard as a Windows user drives the program: real key presses
// (SendInput) in the forms and on the files page.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "common/testkit.h"
#include "core/paths.h"
#include "core/utf.h"
#include "library/scan.h"
#include "shell/geometry.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/ui.h"
#include "window_kit.h"

namespace {

class Keys : public kit::MainWindowTest {
protected:
    void TearDown() override {
        kit::cancel_after();
        MainWindowTest::TearDown();
    }

    Course seed(const std::string& name, const std::vector<std::string>& files) {
        return kit::seed_course(tmp / "courses", name, files);
    }

    void start_on_files() {
        start();
        ShowPage(1);
        SetForegroundWindow(g_hwnd);
        kit::pump_for(150);
    }

    int rows() const { return static_cast<int>(SendMessageW(g_fileList, LVM_GETITEMCOUNT, 0, 0)); }
};

// The popup menu open at the moment, or null.
HWND open_menu() {
    HWND m = FindWindowW(L"#32768", nullptr);
    return m && IsWindowVisible(m) ? m : nullptr;
}

// 新建课程 by keyboard alone: typed text goes to the focused field, Tab and
// Shift+Tab move in reading order (wrapping to 取消), Enter presses 确定 or the
// focused button, Esc cancels.
TEST_F(Keys, FormsMoveFocusWithTabAndAnswerEnterAndEscape) {
    start();
    struct Case {
        const char* what;
        std::function<void()> keys;
        const char* created;  // the course made, or null
        const char* term;
    };
    const Case cases[] = {
        {"Tab to the second field, Enter",
         [] {
             kit::type_text(L"数据结构");
             kit::press(VK_TAB);  // selects the field's text, which the typing replaces
             kit::type_text(L"2026 春");
             kit::press(VK_RETURN);
         },
         "数据结构", "2026 春"},
        {"Esc cancels what was typed",
         [] {
             kit::type_text(L"离散数学");
             kit::press(VK_ESCAPE);
         },
         nullptr, nullptr},
        {"Shift+Tab wraps to 取消, Enter presses it",
         [] {
             kit::type_text(L"线性代数");
             kit::press(VK_TAB, {VK_SHIFT});
             kit::press(VK_RETURN);
         },
         nullptr, nullptr},
        {"Tab through every field to 确定",
         [] {
             kit::type_text(L"概率论");
             for (int i = 0; i < 8; ++i) kit::press(VK_TAB);  // seven fields after the name, a browse button
             kit::press(VK_RETURN);
         },
         "概率论", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static std::function<void()> s_keys;
        s_keys = c.keys;
        size_t before = g_courses.size();
        kit::g_on_form = [](HWND form) {
            kit::after(150, [form] {
                SetForegroundWindow(form);
                s_keys();
                kit::after(400, [form] {
                    if (IsWindow(form)) PostMessageW(form, WM_CLOSE, 0, 0);  // fails the case below
                });
            });
            return 0;
        };
        // DoNewCourse opens the new folder in Explorer; the test looks at the records
        // and at the page, which must show the new course from the home page on.
        ShowPage(0);
        command(kCmdNewCourse);
        kit::pump_for(100);
        if (c.created) {
            ASSERT_EQ(g_courses.size(), before + 1);
            EXPECT_EQ(g_courses.back().name, c.created);
            EXPECT_EQ(g_page, 1);
            EXPECT_EQ(g_selCourse, static_cast<int>(g_courses.size()) - 1);
            if (c.term) {
                EXPECT_EQ(g_courses.back().term, c.term);
            }
        } else {
            EXPECT_EQ(g_courses.size(), before);
        }
        Sleep(420);
    }
}

// Focus is drawn: after Tab to 确定 the button shows its focus rectangle,
// at 100 %, 150 % and 200 % (build/form-focus-dpiN.png).
TEST_F(Keys, FocusedButtonIsVisibleAtEveryDpi) {
    start();
    for (int dpi : {96, 144, 192}) {
        ui::init_fonts(dpi);
        g_font = ui::f_normal();
        static int s_dpi;
        s_dpi = dpi;
        kit::g_on_form = [](HWND form) {
            kit::after(150, [form] {
                SetForegroundWindow(form);
                kit::press(VK_TAB, {VK_SHIFT});  // wraps to 取消
                kit::press(VK_TAB, {VK_SHIFT});  // 确定
                kit::after(250, [form] {
                    HWND ok = GetDlgItem(form, IDOK);
                    EXPECT_EQ(GetFocus(), ok);
                    RECT r;
                    GetClientRect(ok, &r);
                    HDC dc = GetDC(ok);
                    // The dotted line runs scale(3) inside the edge; the face is plain there without focus.
                    int y = ui::scale(3);
                    int dots = 0;
                    for (int x = r.right / 4; x < r.right * 3 / 4; ++x)
                        dots += GetPixel(dc, x, y) != GetPixel(dc, r.right / 2, r.bottom / 2 + ui::scale(8));
                    ReleaseDC(ok, dc);
                    EXPECT_GT(dots, r.right / 8);
                    kit::save_screenshot(form, path_join(testkit::host_path(QF_SCREENSHOT_DIR),
                                                         L"form-focus-dpi" + std::to_wstring(s_dpi) + L".png"));
                    PostMessageW(form, WM_CLOSE, 0, 0);
                });
            });
            return 0;
        };
        command(kCmdNewCourse);
        kit::pump_for(100);
        Sleep(420);
    }
}

// On the files page Tab cycles search box → course list → file list and
// Shift+Tab goes back; F5 reads the lists again.
TEST_F(Keys, TabCyclesThePlacesOfTheFilesPageAndF5Refreshes) {
    Course c = seed("操作系统", {"课件/进程.txt", "作业/作业1.txt"});
    start_on_files();
    SetFocus(g_searchEdit);
    const HWND forward[] = {g_courseList, g_fileList, g_searchEdit, g_courseList};
    for (HWND want : forward) {
        kit::press(VK_TAB);
        kit::pump_for(80);
        EXPECT_EQ(GetFocus(), want);
    }
    kit::press(VK_TAB, {VK_SHIFT});
    kit::pump_for(80);
    EXPECT_EQ(GetFocus(), g_searchEdit);
    EXPECT_EQ(kit::window_text(g_searchEdit), L"");  // no tab character typed

    ASSERT_EQ(rows(), 2);
    {
        Database db;
        ASSERT_TRUE(db.open(default_db_path()));
        testkit::write(path_join(u16(c.root_path), L"课件/线程.txt"), "x");
        std::atomic<bool> stop{false};
        scan_course(db, db.get_course(c.id), stop, nullptr);
    }
    kit::press(VK_F5);
    kit::pump_for(150);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(g_courseItems[0].badge, L"3");
}

// On a file row: Shift+F10 and the menu key open the row's menu at the row,
// Delete asks and then removes the record; on a course row Delete asks to
// delete the course. Alt alone opens the tools menu, whose access keys work.
TEST_F(Keys, RowKeysOpenMenusAndDeleteAfterAsking) {
    seed("操作系统", {"a.txt", "b.txt", "c.txt"});
    start_on_files();
    SetFocus(g_fileList);
    kit::press(VK_DOWN);
    kit::pump_for(80);
    ASSERT_EQ(SendMessageW(g_fileList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
    RECT row = {};
    row.left = LVIR_BOUNDS;
    SendMessageW(g_fileList, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    MapWindowPoints(g_fileList, nullptr, reinterpret_cast<POINT*>(&row), 2);

    struct MenuKey {
        const char* what;
        WORD vk;
        std::initializer_list<WORD> mods;
    };
    for (const MenuKey& k : {MenuKey{"Shift+F10", VK_F10, {VK_SHIFT}}, MenuKey{"menu key", VK_APPS, {}}}) {
        SCOPED_TRACE(k.what);
        static RECT s_menu;
        static int s_menus;
        s_menu = {};
        s_menus = 0;
        // Every quarter second a menu that is open is counted, measured and closed.
        static std::function<void(int)> s_tick;
        s_tick = [](int left) {
            if (HWND m = open_menu()) {
                if (++s_menus == 1) GetWindowRect(m, &s_menu);
                EndMenu();
            }
            if (left > 0) kit::after(250, [left] { s_tick(left - 1); });
        };
        kit::after(250, [] { s_tick(5); });
        kit::press(k.vk, k.mods);
        kit::pump_for(1700);
        EXPECT_GE(s_menu.top, row.top);  // opens at the row, not at the mouse or the corner
        EXPECT_LE(s_menu.top, row.bottom + 2);
        EXPECT_GE(s_menu.left, row.left);
        EXPECT_EQ(s_menus, 1);  // one menu, not a second from the key's release
        EXPECT_FALSE(g_modal);
    }

    SetFocus(g_fileList);
    kit::g_answers = {IDNO, IDYES};
    kit::press(VK_DELETE);
    kit::pump_for(150);
    EXPECT_EQ(rows(), 3);
    kit::press(VK_DELETE);
    kit::pump_for(150);
    EXPECT_EQ(rows(), 2);
    ASSERT_EQ(kit::g_boxes.size(), 2u);
    EXPECT_EQ(kit::g_boxes[1].text, L"仅从软件索引中移除该记录，磁盘文件不受影响。是否继续？");
    EXPECT_EQ(g_courseItems[0].badge, L"2");

    SetFocus(g_courseList);
    kit::g_answers = {IDNO};
    kit::press(VK_DELETE);
    kit::pump_for(150);
    ASSERT_EQ(kit::g_boxes.size(), 3u);
    EXPECT_NE(kit::g_boxes[2].text.find(L"确定要删除课程「操作系统」吗？"), std::wstring::npos);
    EXPECT_EQ(g_courses.size(), 1u);

    // Alt, then the access key N of 新建课程(&N)….
    static bool s_menu_seen;
    s_menu_seen = false;
    kit::after(400, [] {
        s_menu_seen = open_menu() != nullptr;
        kit::press('N');
    });
    kit::g_on_form = [](HWND) { return IDCANCEL; };
    size_t forms = kit::g_forms.size();
    kit::press(VK_MENU);
    kit::pump_until([&] { return kit::g_forms.size() > forms; }, 3000);
    EXPECT_TRUE(s_menu_seen);
    ASSERT_EQ(kit::g_forms.size(), forms + 1);
    EXPECT_EQ(kit::g_forms.back(), L"新建课程");
}

// The files page with the file list focused at 100 %, 150 % and 200 %: the
// focused row is drawn (build/keys-files-dpiN.png).
TEST_F(Keys, ScreenshotsOfTheFocusedListAtThreeDpis) {
    seed("操作系统", {"课件/进程.txt", "作业/作业1.txt", "参考文献/调度.pdf"});
    start_on_files();
    SetFocus(g_fileList);
    kit::press(VK_DOWN);
    kit::press(VK_DOWN);
    for (int dpi : {96, 144, 192}) {
        RECT suggested = {0, 0, std::min(1900, scale_at(dpi, 1100)), std::min(1040, scale_at(dpi, 700))};
        SendMessageW(g_hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        kit::pump_for(200);
        screenshot("keys-files-dpi" + std::to_string(dpi));
    }
}

}  // namespace
