/*
 * Drives the real main window from inside tests by hooking window activation on the test thread,
 * logging each standard dialog (class #32770) or custom form that appears and posting a button
 * click to close it. Scripted answers come from g_answers, g_default_answer and g_on_form, and
 * each box and form is recorded for later checks. pump_until and pump_for run the message loop
 * that those hooks, the timers from after() and the input sent by press() and type_text() need.
 * The rest writes client-area screenshots as PNG, builds file-drop data and seeds courses on disk.
 * MainWindowTest::SetUp installs the hook and clears the records, and TearDown closes the window
 * and pumps until WM_QUIT.
 */
#include "window_kit.h"

#include <shlobj.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <cstdio>
#include <cstring>

#include "core/paths.h"
#include "core/utf.h"
#include "library/course_folder.h"
#include "library/scan.h"
#include "shell/keys.h"
#include "shell/main.h"

namespace kit {

std::vector<Box> g_boxes;
std::vector<std::wstring> g_forms;
// Answers for boxes that have a Yes button, used front first; when empty, g_default_answer is
// used.
std::vector<int> g_answers;
int g_default_answer = IDYES;
std::function<int(HWND)> g_on_form;
std::function<void(const Box&)> g_on_box;
bool g_quit_seen = false;

namespace {

HHOOK g_hook = nullptr;

std::wstring class_of(HWND h) {
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    return cls;
}

// Boxes without a Yes button get IDOK. The click is posted, so the box handles it from its own
// loop once activation finishes.
void answer_box(HWND box) {
    Box b{window_text(box), static_texts(box)};
    g_boxes.push_back(b);
    if (g_on_box) g_on_box(b);
    int answer = IDOK;
    if (GetDlgItem(box, IDYES)) {
        answer = g_default_answer;
        if (!g_answers.empty()) {
            answer = g_answers.front();
            g_answers.erase(g_answers.begin());
        }
    }
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
}

// With no g_on_form the form is cancelled; a callback returning 0 leaves the form open for the
// test to drive.
void answer_form(HWND form) {
    g_forms.push_back(window_text(form));
    int answer = g_on_form ? g_on_form(form) : IDCANCEL;
    if (answer) PostMessageW(form, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
}

// For HCBT_ACTIVATE, wp is the window being activated. Every call is passed on to the next hook.
LRESULT CALLBACK CbtProc(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE) {
        HWND h = reinterpret_cast<HWND>(wp);
        std::wstring cls = class_of(h);
        if (cls == L"#32770") answer_box(h);
        else if (cls == L"QuillfolioForm") answer_form(h);
    }
    return CallNextHookEx(g_hook, code, wp, lp);
}

// Joins the non-empty Static texts with newlines. It returns TRUE in every case so enumeration
// reaches every descendant.
BOOL CALLBACK CollectStatic(HWND h, LPARAM lp) {
    auto* out = reinterpret_cast<std::wstring*>(lp);
    if (lstrcmpiW(class_of(h).c_str(), L"Static") != 0) return TRUE;
    std::wstring t = window_text(h);
    if (t.empty()) return TRUE;
    if (!out->empty()) *out += L"\n";
    *out += t;
    return TRUE;
}

// Writes most significant byte first: 13 becomes 00 00 00 0D.
void put_be32(std::vector<unsigned char>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<unsigned char>(x >> s));
}

// The PNG CRC covers only the type and data, so start is taken after the length field.
void put_chunk(std::vector<unsigned char>& out, const char* kind, const std::vector<unsigned char>& data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), kind, kind + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    put_be32(out, static_cast<uint32_t>(crc));
}

// Expects top-down rows of w*4 BGRA bytes and writes 8-bit RGB, dropping alpha. Each row gets
// filter byte 0, so w=2 gives 7 bytes per row.
bool write_png(const std::wstring& path, int w, int h, const unsigned char* bgra) {
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<size_t>(h) * (3 * w + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        const unsigned char* row = bgra + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            raw.push_back(row[4 * x + 2]);
            raw.push_back(row[4 * x + 1]);
            raw.push_back(row[4 * x]);
        }
    }
    // zlen starts at the worst-case size and compress2 lowers it to the real length.
    uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
    z.resize(zlen);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> ihdr;
    put_be32(ihdr, static_cast<uint32_t>(w));
    put_be32(ihdr, static_cast<uint32_t>(h));
    // Bit depth 8, colour type 2 (truecolour), then default compression, filter and no interlace.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", z);
    put_chunk(png, "IEND", {});
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    fclose(f);
    return ok;
}

}  // namespace

void install_hook() {
    // The hook covers only this thread, so dialogs must be created on the thread that calls this.
    g_hook = SetWindowsHookExW(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

void remove_hook() {
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
}

// cond is checked only after the queue is drained. WM_QUIT ends the wait at once and returns
// cond(). The unsigned tick difference stays right across a GetTickCount wrap.
bool pump_until(const std::function<bool()>& cond, int timeout_ms) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                g_quit_seen = true;
                return cond();
            }
            // The program's own loop takes the main window's keys first.
            if (MainWindowKey(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (cond()) return true;
        if (GetTickCount() - start > static_cast<DWORD>(timeout_ms)) return false;
        // Sleeps up to 10 ms but wakes early when any input arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Runs the full ms unless WM_QUIT arrives first.
void pump_for(int ms) {
    pump_until([] { return false; }, ms);
}

namespace {
std::map<UINT_PTR, std::function<void()>> g_later;
}

// One-shot thread timer. Its callback runs only when pump_until dispatches WM_TIMER, so the map
// entry below is in place first. The function is moved out and erased before it runs, so it may
// call after() or cancel_after() itself.
void after(int ms, std::function<void()> fn) {
    UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(ms), [](HWND, UINT, UINT_PTR tid, DWORD) {
        KillTimer(nullptr, tid);
        auto it = g_later.find(tid);
        if (it == g_later.end()) return;
        std::function<void()> f = std::move(it->second);
        g_later.erase(it);
        f();
    });
    g_later[id] = std::move(fn);
}

void cancel_after() {
    for (const auto& [id, fn] : g_later) KillTimer(nullptr, id);
    g_later.clear();
}

// Modifiers go down in order and up in reverse: press('S', {VK_CONTROL, VK_SHIFT}) sends Ctrl,
// Shift, S down, then S, Shift, Ctrl up, all in one SendInput.
void press(WORD vk, std::initializer_list<WORD> mods) {
    std::vector<INPUT> in;
    auto key = [&in](WORD k, bool up) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = k;
        i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        in.push_back(i);
    };
    for (WORD m : mods) key(m, false);
    key(vk, false);
    key(vk, true);
    for (auto m = std::rbegin(mods); m != std::rend(mods); ++m) key(*m, true);
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

// Each UTF-16 unit is sent as a Unicode down/up pair, so a surrogate pair becomes two pairs.
void type_text(const std::wstring& text) {
    std::vector<INPUT> in;
    for (wchar_t c : text)
        for (DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT i = {};
            i.type = INPUT_KEYBOARD;
            i.ki.wScan = c;
            i.ki.dwFlags = KEYEVENTF_UNICODE | up;
            in.push_back(i);
        }
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

// The buffer has room for the terminator, which is then trimmed; an empty title gives an empty
// string.
std::wstring window_text(HWND h) {
    int n = GetWindowTextLengthW(h);
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(h, s.data(), n + 1);
    s.resize(static_cast<size_t>(n));
    return s;
}

std::wstring static_texts(HWND h) {
    std::wstring out;
    EnumChildWindows(h, CollectStatic, reinterpret_cast<LPARAM>(&out));
    return out;
}

// Pixels are copied from the screen, so the client area must be visible and uncovered.
bool save_screenshot(HWND h, const std::wstring& path) {
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump_for(300);
    RECT r;
    GetClientRect(h, &r);
    // Turns the client rectangle into screen coordinates by treating the RECT as two POINTs.
    MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&r), 2);
    int w = r.right - r.left, ht = r.bottom - r.top;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, the row order write_png expects.
    bi.bmiHeader.biHeight = -ht;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, ht, screen, r.left, r.top, SRCCOPY);
    // Makes sure the BitBlt has finished before the bits are read.
    GdiFlush();
    bool ok = write_png(path, w, ht, static_cast<unsigned char*>(bits));
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

// Each path is copied with its terminator after the header, plus one extra null at the end, which
// is why chars starts at 1. {L"a", L"bc"} needs 6 chars: a\0bc\0\0. GMEM_ZEROINIT supplies that
// last null and zeroes the other header fields.
HGLOBAL make_drop(const std::vector<std::wstring>& paths) {
    size_t chars = 1;
    for (const std::wstring& p : paths) chars += p.size() + 1;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* df = static_cast<DROPFILES*>(GlobalLock(g));
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    auto* out = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(df) + sizeof(DROPFILES));
    for (const std::wstring& p : paths) {
        memcpy(out, p.c_str(), (p.size() + 1) * sizeof(wchar_t));
        out += p.size() + 1;
    }
    GlobalUnlock(g);
    return g;
}

// Creates the course and its folder in the default database, writes each file with the text
// "content of <name>", then scans it with a stop flag that is never set.
Course seed_course(const std::wstring& courses, const std::string& name, const std::vector<std::string>& files) {
    Database db;
    EXPECT_TRUE(db.open(default_db_path()));
    Course c;
    c.name = name;
    c.term = "2025 秋";
    c.teacher = "王老师";
    std::wstring folder;
    EXPECT_EQ(add_course_with_folder(db, c, courses, folder), CourseCreate::ok);
    for (const std::string& f : files) testkit::write(path_join(folder, u16(f)), "content of " + f);
    std::atomic<bool> stop{false};
    scan_course(db, c, stop, nullptr);
    return c;
}

void MainWindowTest::SetUp() {
    // Sends the app's data to the test's temporary folder. The hook is installed before any window
    // exists.
    SetEnvironmentVariableW(L"APPDATA", (tmp / "appdata").c_str());
    install_hook();
    g_boxes.clear();
    g_forms.clear();
    g_answers.clear();
    g_on_form = nullptr;
    g_logTap = [this](const std::string& line) { log.push_back(line); };
}

void MainWindowTest::TearDown() {
    if (g_hwnd && IsWindow(g_hwnd)) {
        // Closing may ask for confirmation, so Yes is the default here. The wait for WM_QUIT is
        // capped at 15 seconds.
        g_default_answer = IDYES;
        PostMessageW(g_hwnd, WM_CLOSE, 0, 0);
        pump_until([] { return g_quit_seen; }, 15000);
    }
    AppEnd();
    remove_hook();
    g_on_form = nullptr;
    g_logTap = nullptr;
}

void MainWindowTest::start() {
    int code = -1;
    ASSERT_TRUE(AppStart(GetModuleHandleW(nullptr), SW_SHOWNORMAL, code));
    RECT r = {0, 0, 1280, 800};
    // Grows the 1280x800 client size to the outer size for an overlapped window with no menu.
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(g_hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    pump_for(200);
}

bool MainWindowTest::logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// SendMessageW handles the command before returning.
void MainWindowTest::command(int id) { SendMessageW(g_hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

void MainWindowTest::screenshot(const std::string& name) {
    RedrawWindow(g_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump_for(100);
    EXPECT_TRUE(save_screenshot(g_hwnd, path_join(testkit::host_path(QF_SCREENSHOT_DIR), u16(name + ".png"))));
}

}  // namespace kit
