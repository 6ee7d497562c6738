// Driving the real main window from a test on the UI thread: pumping
// messages, answering message boxes and forms as they open (a thread-local
// CBT hook), reading the log, the status bar and the title, and saving
// screenshots as PNG files.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/testkit.h"
#include "store/db.h"

namespace kit {

struct Box {
    std::wstring caption;
    std::wstring text;
};

// Every message box seen since the last reset, in order.
extern std::vector<Box> g_boxes;
// Every form title seen, in order.
extern std::vector<std::wstring> g_forms;
// What the next Yes/No boxes answer (IDYES or IDNO); OK-only boxes get IDOK.
extern std::vector<int> g_answers;
extern int g_default_answer;
// Runs when a form opens; it may fill the inputs. Returns IDOK or IDCANCEL,
// or 0 to leave the form open.
extern std::function<int(HWND form)> g_on_form;
// Runs when a message box opens, before it is answered.
extern std::function<void(const Box&)> g_on_box;

void install_hook();
void remove_hook();

// Pumps messages until cond() is true or the time is up; false on timeout.
// Sets quit_seen when WM_QUIT arrives (the loop then stops).
bool pump_until(const std::function<bool()>& cond, int timeout_ms);
void pump_for(int ms);
extern bool g_quit_seen;

// A one-shot callback on the UI thread after ms, run by whatever loop is
// pumping (the forms' own loops included); cancel_after drops those pending.
void after(int ms, std::function<void()> fn);
void cancel_after();

// Real keyboard input (SendInput) to the window with the focus: a key with
// modifiers held (VK_SHIFT, VK_CONTROL, VK_MENU), or text typed as Unicode.
void press(WORD vk, std::initializer_list<WORD> mods = {});
void type_text(const std::wstring& text);

std::wstring window_text(HWND h);
// Texts of the STATIC children of a window, joined with "\n".
std::wstring static_texts(HWND h);

// Copies the window's client area from the screen and writes it as a PNG file.
bool save_screenshot(HWND h, const std::wstring& path);

// A course (term "2025 秋", teacher "王老师") stored in the program's
// database before start, with its folder under `courses` holding the files
// (each with the text "content of <path>"), scanned.
Course seed_course(const std::wstring& courses, const std::string& name, const std::vector<std::string>& files);

// A real HDROP for WM_DROPFILES with the given paths.
HGLOBAL make_drop(const std::vector<std::wstring>& paths);

// A test of the main window: the program's data folder under a fresh
// temporary folder, the hook installed, the log collected; whatever window
// is still open is closed (answering Yes) and the program ended afterwards.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program and sizes the window to a client area of 1280 x 800,
    // the size of the screenshots.
    void start();
    bool logged(const std::string& line) const;
    // A click on the command button or menu item with that id.
    void command(int id);
    // Repaints the window and saves it as <name>.png in the build folder.
    void screenshot(const std::string& name);

    testkit::TempDir tmp;
    std::vector<std::string> log;
};

}  // namespace kit
