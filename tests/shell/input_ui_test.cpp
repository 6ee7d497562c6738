// Mouse input on the owner-drawn buttons, as a hand gives it: button
// messages posted at the control's own position, so that the button control
// itself decides what a click is (press and release inside it) and what its
// parent hears. Also the forms at several DPIs, measured control by control,
// with screenshots of each page and form.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>

#include "common/testkit.h"
#include "core/dates.h"
#include "core/paths.h"
#include "core/utf.h"
#include "library/course_folder.h"
#include "library/ocr_stage.h"
#include "library/scan.h"
#include "shell/forms.h"
#include "shell/geometry.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/tt_state.h"
#include "shell/ttwin.h"
#include "shell/ui.h"
#include "timetable/dates.h"
#include "window_kit.h"

namespace {

enum class Gesture { Click, DoubleClick, PressOnly, PressMoveOffRelease };

const char* gesture_name(Gesture g) {
    switch (g) {
    case Gesture::Click: return "click";
    case Gesture::DoubleClick: return "double click";
    case Gesture::PressOnly: return "press without release";
    default: return "press, move off, release";
    }
}

// Posts rather than sends, so each message waits in the button's queue and is handled in order
// once the test pumps; x and y are client coordinates of h packed into lParam, and keys goes in
// wParam.
void post_mouse(HWND h, UINT msg, int x, int y, WPARAM keys) { PostMessageW(h, msg, keys, MAKELPARAM(x, y)); }

// The messages a mouse gives the button under it; a double click is
// down, up, double-click, up, as Windows sends the second press.
void perform(HWND b, Gesture g) {
    // Every gesture aims at the client-rect centre, e.g. a 120×40 button is pressed at (60, 20).
    RECT r;
    GetClientRect(b, &r);
    int x = r.right / 2, y = r.bottom / 2;
    // The move comes first so the pointer is over the button before the press arrives.
    post_mouse(b, WM_MOUSEMOVE, x, y, 0);
    post_mouse(b, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    switch (g) {
    case Gesture::Click:
        post_mouse(b, WM_LBUTTONUP, x, y, 0);
        break;
    case Gesture::DoubleClick:
        post_mouse(b, WM_LBUTTONUP, x, y, 0);
        post_mouse(b, WM_LBUTTONDBLCLK, x, y, MK_LBUTTON);
        post_mouse(b, WM_LBUTTONUP, x, y, 0);
        break;
    // Nothing follows the press, so the button may keep the mouse captured; callers call
    // ReleaseCapture after this gesture.
    case Gesture::PressOnly:
        break;
    case Gesture::PressMoveOffRelease:
        // Forty pixels past the bottom-right corner lies outside the client rect, so the release
        // happens off the button.
        post_mouse(b, WM_MOUSEMOVE, r.right + 40, r.bottom + 40, MK_LBUTTON);
        post_mouse(b, WM_LBUTTONUP, r.right + 40, r.bottom + 40, 0);
        break;
    }
}

// The face colour of a button, left of its text.
COLORREF face_of(HWND b) {
    RECT r;
    GetClientRect(b, &r);
    HDC dc = GetDC(b);
    // Sampled on the middle row at scale(8) from the left edge; the DC from GetDC is released
    // before returning.
    COLORREF c = GetPixel(dc, ui::scale(8), r.bottom / 2);
    ReleaseDC(b, dc);
    return c;
}

class Input : public kit::MainWindowTest {
protected:
    // Drops any capture left by an unreleased press and cancels pending kit::after callbacks
    // before the base teardown runs, so no timed callback reaches the next test.
    void TearDown() override {
        ReleaseCapture();
        kit::cancel_after();
        MainWindowTest::TearDown();
    }
};

// Week stepping and the page pill act once per click, twice for a double
// click, never for a press that is not released over the button; the day
// view toggle keeps its debounce, so its double click toggles once.
TEST_F(Input, MainWindowButtonsActOnClicksOnly) {
    start();
    struct Case {
        Gesture g;
        int weeks;       // 下周 › steps
        int files_page;  // the pill 文件管理 shows page 1
        bool day_view;   // 周视图 toggled
    };
    const Case cases[] = {
        {Gesture::Click, 1, 1, true},
        {Gesture::DoubleClick, 2, 1, true},
        {Gesture::PressOnly, 0, 0, false},
        {Gesture::PressMoveOffRelease, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(gesture_name(c.g));
        // The week and day-view buttons in g_ttButtons are pressed on page 2; the pill is pressed
        // later from page 0.
        ShowPage(2);
        // Each case starts from the same state, day view off and week 5, so a double click is
        // expected to leave week 7.
        ttwin::set_day_view(false);
        ttwin::goto_week(5);
        // Lets the day-view debounce of the previous case run out, so this case's first toggle is
        // not swallowed.
        kit::pump_for(450);  // past the debounce of the previous case
        perform(g_ttButtons[1], c.g);
        kit::pump_for(150);
        EXPECT_EQ(ttwin::current_week(), 5 + c.weeks);
        // Only an unreleased press leaves the button drawn pressed; the other gestures have ended
        // by now.
        if (c.g == Gesture::PressOnly) {
            EXPECT_EQ(face_of(g_ttButtons[1]), ui::C.pressed);
        }
        // Clears capture the button may still hold after a press without release, so the next
        // gesture starts clean.
        ReleaseCapture();

        perform(g_ttButtons[4], c.g);
        kit::pump_for(150);
        EXPECT_EQ(ttwin::day_view(), c.day_view);
        ReleaseCapture();

        ShowPage(0);
        kit::pump_for(100);
        perform(g_pillFiles, c.g);
        kit::pump_for(150);
        // g_page becomes 1 only when the pill acted; otherwise it stays on page 0 where the case
        // put it.
        EXPECT_EQ(g_page, c.files_page);
        ReleaseCapture();
        kit::pump_for(50);
    }
}

// A form's OK and Cancel act on a click only: a press shows the button
// pressed and does nothing, moving off before the release cancels it.
TEST_F(Input, FormButtonsActOnClicksAndLookPressed) {
    start();
    struct Case {
        int button;
        Gesture g;
        bool closed_by_button;
        bool result;
    };
    const Case cases[] = {
        {IDOK, Gesture::Click, true, true},
        {IDOK, Gesture::DoubleClick, true, true},
        {IDOK, Gesture::PressOnly, false, false},
        {IDOK, Gesture::PressMoveOffRelease, false, false},
        {IDCANCEL, Gesture::Click, true, false},
        {IDCANCEL, Gesture::DoubleClick, true, false},
        {IDCANCEL, Gesture::PressOnly, false, false},
        {IDCANCEL, Gesture::PressMoveOffRelease, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button == IDOK ? "确定, " : "取消, ") + gesture_name(c.g));
        // Static so the nested kit::after callbacks can reach them without capturing; reset at the
        // start of every case.
        static bool open_at_timeout;
        static COLORREF pressed_face, released_face;
        open_at_timeout = false;
        // CLR_INVALID marks a face that was never sampled, so a callback that did not run fails
        // the colour checks.
        pressed_face = released_face = CLR_INVALID;
        // Copied so the callbacks hold their own case by value.
        const Case cc = c;
        kit::g_on_form = [cc](HWND form) {
            HWND b = GetDlgItem(form, cc.button);
            if (cc.g == Gesture::PressOnly || cc.g == Gesture::PressMoveOffRelease) {
                // Press first, look, then finish the gesture and look again.
                RECT r;
                GetClientRect(b, &r);
                post_mouse(b, WM_LBUTTONDOWN, r.right / 2, r.bottom / 2, MK_LBUTTON);
                // Samples the face 200 ms into the press, then finishes the gesture and samples
                // again 200 ms later; IsWindow guards the second sample in case the form is
                // already gone.
                kit::after(200, [b, cc, r] {
                    pressed_face = face_of(b);
                    if (cc.g == Gesture::PressMoveOffRelease) {
                        post_mouse(b, WM_MOUSEMOVE, r.right + 40, r.bottom + 40, MK_LBUTTON);
                        post_mouse(b, WM_LBUTTONUP, r.right + 40, r.bottom + 40, 0);
                    }
                    kit::after(200, [b] { released_face = IsWindow(b) ? face_of(b) : CLR_INVALID; });
                });
            } else {
                perform(b, cc.g);
            }
            // A 700 ms watchdog: a form still open was not closed by its button, so it is marked,
            // capture is dropped and WM_CLOSE ends the modal form.
            kit::after(700, [form] {
                if (!IsWindow(form)) return;
                open_at_timeout = true;
                ReleaseCapture();
                PostMessageW(form, WM_CLOSE, 0, 0);
            });
            return 0;
        };
        std::vector<FormField> fields(1);
        fields[0].label = L"名称：";
        fields[0].value = L"旧";
        // ShowForm returns only when the form ends; true is expected only when 确定 was clicked,
        // whether once or twice.
        EXPECT_EQ(ShowForm(g_hwnd, L"输入", fields, 520), c.result);
        EXPECT_EQ(open_at_timeout, !c.closed_by_button);
        if (c.g == Gesture::PressOnly) {
            // A held press shows accent_down on 确定 and pressed on 取消, and the face stays so until
            // something releases it.
            EXPECT_EQ(pressed_face, c.button == IDOK ? ui::C.accent_down : ui::C.pressed);
            EXPECT_EQ(released_face, pressed_face);
        }
        if (c.g == Gesture::PressMoveOffRelease) {
            EXPECT_EQ(pressed_face, c.button == IDOK ? ui::C.accent_down : ui::C.pressed);
            // Moving off before the release returns the face to its resting colour, accent for 确定
            // and surface for 取消.
            EXPECT_EQ(released_face, c.button == IDOK ? ui::C.accent : ui::C.surface);
        }
        kit::pump_for(50);
    }
}

bool overlaps(const RECT& a, const RECT& b) {
    // Strict comparisons, so controls that only share an edge, e.g. a.right == b.left, do not
    // count as overlapping.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct Control {
    HWND h;
    std::wstring cls;
    RECT r;  // in the form's client coordinates
};

// Walks only the form's direct children, in z-order; class names longer than 31 characters are cut
// by the buffer.
std::vector<Control> controls_of(HWND form) {
    std::vector<Control> out;
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[32] = {};
        GetClassNameW(c, cls, 32);
        RECT r;
        GetWindowRect(c, &r);
        // Converts the rect's two corner points from screen to the form's client coordinates.
        MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
        out.push_back({c, cls, r});
    }
    return out;
}

// The new-course form at 100 % to 300 %: every label shows its whole text,
// every field and button has room, nothing overlaps or leaves the form.
TEST_F(Input, FormsShowEveryLabelAndFieldWholeAtEveryDpi) {
    start();
    for (int dpi : {96, 144, 192, 288}) {
        SCOPED_TRACE(dpi);
        // Fonts are rebuilt for the DPI and g_font swapped before the form opens, so the form is
        // laid out at that DPI.
        ui::init_fonts(dpi);
        g_font = ui::f_normal();
        // Static because the callback given to g_on_form captures nothing.
        static int s_dpi;
        static int checked;
        s_dpi = dpi;
        checked = 0;
        kit::g_on_form = [](HWND form) {
            kit::after(100, [form] {
                RECT client;
                GetClientRect(form, &client);
                std::vector<Control> cs = controls_of(form);
                HDC dc = GetDC(form);
                for (size_t i = 0; i < cs.size(); ++i) {
                    const Control& c = cs[i];
                    std::wstring text = kit::window_text(c.h);
                    SCOPED_TRACE(u8(c.cls + L" " + text));
                    EXPECT_GE(c.r.left, 0);
                    EXPECT_GE(c.r.top, 0);
                    EXPECT_LE(c.r.right, client.right);
                    EXPECT_LE(c.r.bottom, client.bottom);
                    // A label's text is measured in the label's own font, selected into the form's
                    // DC and then swapped back.
                    if (lstrcmpiW(c.cls.c_str(), L"Static") == 0) {
                        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(c.h, WM_GETFONT, 0, 0)));
                        SIZE sz = {};
                        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
                        SelectObject(dc, old);
                        EXPECT_LE(sz.cx, c.r.right - c.r.left);
                        EXPECT_LE(sz.cy, c.r.bottom - c.r.top);
                    } else if (lstrcmpiW(c.cls.c_str(), L"Edit") == 0 || lstrcmpiW(c.cls.c_str(), L"ComboBox") == 0) {
                        // Edit fields and combo boxes must be at least 250 units wide, scaled for
                        // this DPI.
                        EXPECT_GE(c.r.right - c.r.left, scale_at(s_dpi, 250));
                    }
                    // Starting at i + 1 checks each pair of controls once.
                    for (size_t j = i + 1; j < cs.size(); ++j)
                        EXPECT_FALSE(overlaps(c.r, cs[j].r)) << u8(kit::window_text(cs[j].h));
                }
                ReleaseDC(form, dc);
                ++checked;
                // Screenshots are kept only up to 200 %; the 300 % pass is measured but not saved.
                if (s_dpi <= 192)
                    kit::save_screenshot(form, path_join(testkit::host_path(QF_SCREENSHOT_DIR),
                                                         L"form-newcourse-dpi" + std::to_wstring(s_dpi) + L".png"));
                // Closes through the Cancel command path, as a click on 取消 would.
                PostMessageW(form, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            });
            return 0;
        };
        command(kCmdNewCourse);
        // The checks must have run exactly once, inside the form, before command returned.
        EXPECT_EQ(checked, 1);
        Sleep(420);
    }
}

// The settings form's recognition check box at 100 %, 150 % and 200 %: a
// click where it is drawn ticks or clears it, its whole caption fits beside
// the box, and a click on 确定 stores the change
// (build/form-settings-ocr-dpiN.png).
TEST_F(Input, SettingsCheckBoxTurnsRecognitionOffAndOn) {
    start();
    for (int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        ui::init_fonts(dpi);
        g_font = ui::f_normal();
        static int s_dpi;
        static bool s_was;
        static int s_clicked;
        s_dpi = dpi;
        // The stored setting before this pass; the check box must start in the same state and the
        // click must flip it.
        s_was = ocr_enabled(g_db);
        s_clicked = 0;
        kit::g_on_form = [](HWND form) {
            kit::after(100, [form] {
                HWND box = FindWindowExW(form, nullptr, L"Button", L"识别扫描件和图片中的文字（OCR）");
                ASSERT_TRUE(box);
                EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED, s_was);
                RECT r;
                GetClientRect(box, &r);
                HDC dc = GetDC(box);
                HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
                SIZE sz = {};
                const std::wstring text = kit::window_text(box);
                GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
                SelectObject(dc, old);
                ReleaseDC(box, dc);
                // The caption plus twenty scaled units for the box itself must fit in the
                // control's client width.
                EXPECT_LE(sz.cx + scale_at(s_dpi, 20), r.right);
                perform(box, Gesture::Click);
                kit::after(150, [form, box] {
                    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED, !s_was);
                    kit::save_screenshot(form, path_join(testkit::host_path(QF_SCREENSHOT_DIR),
                                                         L"form-settings-ocr-dpi" + std::to_wstring(s_dpi) + L".png"));
                    ++s_clicked;
                    // Only 确定 stores the change; the database check after command relies on this
                    // click.
                    perform(GetDlgItem(form, IDOK), Gesture::Click);
                });
            });
            return 0;
        };
        command(kCmdSettings);
        EXPECT_EQ(s_clicked, 1);
        EXPECT_EQ(ocr_enabled(g_db), !s_was);
        Sleep(420);
    }
    EXPECT_FALSE(ocr_enabled(g_db));  // three clicks from the default
}

// Every page, filled, and the forms of the timetable and the settings at
// 100 %, 150 % and 200 %, for the eye (build/*-dpiN.png).
TEST_F(Input, ScreenshotsOfEveryPageAndFormAtThreeDpis) {
    std::wstring today = u16(today_str());
    {
        // The Database lives only in this block, so it is closed before start() opens the window.
        Database db;
        ASSERT_TRUE(db.open(default_db_path()));
        Course c;
        c.name = "高等数学";
        c.term = "2026 秋";
        c.teacher = "王老师";
        std::wstring folder;
        ASSERT_EQ(add_course_with_folder(db, c, tmp / "courses", folder), CourseCreate::ok);
        testkit::write(path_join(folder, L"课件/第1章 极限与连续.pdf"), "x");
        testkit::write(path_join(folder, L"作业/作业1 求导练习.docx"), "x");
        std::atomic<bool> stop{false};
        scan_course(db, c, stop, nullptr);
        tt::TermInfo term;
        // The term starts on the Monday of the current week, so the timetable page shows these
        // entries.
        term.start = u8(tt::monday_of(today));
        ASSERT_TRUE(db.tt_save_term(term));
        std::vector<tt::Entry> es;
        for (int d = 1; d <= 5; ++d) {
            tt::Entry e;
            e.day = d;
            // Days 1 to 5 fill slots 2, 3, 1, 2, 3; odd days get 高等数学, even days 大学英语（二）.
            e.slot = d % 3 + 1;
            e.name = d % 2 ? "高等数学" : "大学英语（二）";
            e.teacher = "王老师";
            e.place = "教一-201";
            es.push_back(e);
        }
        ASSERT_TRUE(db.tt_replace_entries(es));
    }
    start();
    RefreshCourseList();
    g_selCourse = 0;
    ShowCurrentCourseFiles();
    for (int dpi : {96, 144, 192}) {
        RECT wr;
        GetWindowRect(g_hwnd, &wr);
        // The suggested window size grows with the DPI but is capped at 1900 by 1040.
        RECT suggested = {0, 0, std::min(1900, scale_at(dpi, 1100)), std::min(1040, scale_at(dpi, 700))};
        // Sent as Windows sends a DPI change: the new DPI in both halves of wParam and the
        // suggested rect in lParam.
        SendMessageW(g_hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        kit::pump_for(200);
        std::string tag = "-dpi" + std::to_string(dpi);
        for (int page : {0, 1, 2}) {
            ShowPage(page);
            kit::pump_for(150);
            screenshot("page" + std::to_string(page) + tag);
        }
        // Static so the captureless form callback can read the screenshot name set for each form.
        static std::string s_name;
        kit::g_on_form = [](HWND form) {
            kit::after(150, [form] {
                kit::save_screenshot(form, path_join(testkit::host_path(QF_SCREENSHOT_DIR), u16(s_name + ".png")));
                PostMessageW(form, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            });
            return 0;
        };
        struct FormCmd {
            int id;
            const char* name;
        };
        for (const FormCmd& f : {FormCmd{kCmdNewCourse, "form-course"}, FormCmd{kIdTtSettings, "form-ttsettings"},
                                 FormCmd{kCmdSettings, "form-settings"}, FormCmd{kIdTtJump, "form-jump"},
                                 FormCmd{kCmdAssignments, "form-assignments"}}) {
            s_name = f.name + tag;
            size_t before = kit::g_forms.size();
            command(f.id);
            // Each command must open exactly one form; g_forms grows by one per opened form.
            EXPECT_EQ(kit::g_forms.size(), before + 1) << s_name;
            Sleep(420);
        }
        s_name = "form-ttedit" + tag;
        // Opens the timetable edit form for a cell; waiting for six forms covers the five above
        // plus this one, with no modal left.
        PostMessageW(g_hwnd, kMsgTtNotify, 1, MAKELPARAM(1, 2));
        kit::pump_until([&] { return !g_modal && kit::g_forms.size() >= 6; }, 3000);
        // Cleared so the next DPI's count of six starts from zero.
        kit::g_forms.clear();
    }
}

}  // namespace
