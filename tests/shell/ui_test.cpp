// The real main window in this process, under Wine and Xvfb: start-up on an
// empty and a filled database, the single-instance rule, background tasks
// with their busy state, closing while busy, forms, and a DPI change.
// Each test runs in its own process, so each starts the application once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "common/testkit.h"
#include "core/os.h"
#include "core/dates.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/course_archive.h"
#include "library/course_folder.h"
#include "library/scan.h"
#include "shell/course_cmds.h"
#include "shell/forms.h"
#include "shell/library_cmds.h"
#include "shell/geometry.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/tasks.h"
#include "shell/ttwin.h"
#include "shell/ui.h"
#include "window_kit.h"

namespace {

// The refusal text that every command, and a file drop, is expected to show while a task labelled
// 扫描 runs.
const std::wstring kBusyScan = L"当前有任务正在执行（扫描），请稍候或点击「停止」。";

class ShellWindow : public kit::MainWindowTest {
protected:
    void TearDown() override {
        // Setting the flag before the base teardown lets any loop started by run_blocking_task
        // end, so its worker can finish.
        release = true;  // a blocking task must not outlive the window
        MainWindowTest::TearDown();
    }

    // A course with its folder under the temporary folder, stored before start.
    Course seed_course(const std::string& name, const std::vector<std::string>& files) {
        return kit::seed_course(tmp / "courses", name, files);
    }

    // A task under the label that runs until released or stopped.
    void run_blocking_task(const std::wstring& label, int64_t course_id = 0) {
        // The worker polls every 5 ms and ends only when the test sets release or Stop sets
        // g_cancel. course_id ties the task to a course, so commands on that course can refuse, as
        // CourseOfTheRunningTaskKeepsItsRecordAndFolder checks.
        RunTask(
            label,
            [this]() {
                while (!release && !g_cancel) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            },
            course_id);
    }

    // The wait is bounded at 15 s. A failed ASSERT in this helper ends only the helper, so the
    // test carries on after it.
    void wait_idle() { ASSERT_TRUE(kit::pump_until([] { return !g_busy; }, 15000)); }

    // GetWindowRect gives screen coordinates. MapWindowPoints turns the RECT's two corner points
    // into the main window's client coordinates, the frame the layout functions use.
    RECT child_rect(HWND h) {
        RECT r;
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, g_hwnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // Atomic because the worker thread reads it while the test thread writes it.
    std::atomic<bool> release{false};
};

TEST_F(ShellWindow, StartsOnAnEmptyDatabase) {
    start();
    EXPECT_EQ(kit::window_text(g_hwnd), kAppTitle);
    // With no course the status bar points at the tools menu, and the counts are all zero.
    EXPECT_EQ(StatusText(0), L"从「常用工具」开始");
    EXPECT_EQ(StatusText(1), L"课程 0 ｜ 文件 0 ｜ 已索引 0 ｜ 共 " + u16(format_size(0)));
    EXPECT_TRUE(logged("翎卷阁 Quillfolio v1.0.0 已启动。"));
    EXPECT_TRUE(logged("数据库：" + u8(default_db_path())));
    EXPECT_TRUE(logged("提示：还没有课程，可从右上角「常用工具 → 新建课程…」开始。"));
    // The database file exists as soon as the window has started, even with nothing stored.
    EXPECT_TRUE(file_exists(default_db_path()));
    EXPECT_EQ(g_page, 0);
    // Page 0 hides the Stop pill, because no task runs, and the Home pill, because this is already
    // home.
    EXPECT_FALSE(IsWindowVisible(g_pillStop));
    EXPECT_FALSE(IsWindowVisible(g_pillHome));
    EXPECT_FALSE(IsWindowVisible(g_fileList));
    EXPECT_FALSE(CurrentCourse().has_value());
    screenshot("shell-empty-page0");

    command(kIdPillFiles);
    EXPECT_EQ(g_page, 1);
    EXPECT_TRUE(IsWindowVisible(g_pillHome));
    EXPECT_TRUE(IsWindowVisible(g_fileList));
    EXPECT_TRUE(IsWindowVisible(g_courseList));
    EXPECT_FALSE(IsWindowVisible(g_ttView));
    EXPECT_TRUE(ui::g_pill[g_pillFiles].active);
    screenshot("shell-empty-page1");

    // The search panel's frame turns orange while its edit has the focus.
    auto frame_pixel = [] {
        RECT pr;
        GetClientRect(g_searchPanel, &pr);
        HDC dc = GetDC(g_searchPanel);
        COLORREF c = GetPixel(dc, 0, pr.bottom / 2);
        ReleaseDC(g_searchPanel, dc);
        return c;
    };
    SetFocus(g_searchEdit);
    kit::pump_for(150);
    EXPECT_EQ(frame_pixel(), ui::C.accent_down);
    SetFocus(g_fileList);
    kit::pump_for(150);
    EXPECT_EQ(frame_pixel(), ui::C.border);

    command(kCmdPageTimetable);
    EXPECT_EQ(g_page, 2);
    EXPECT_TRUE(IsWindowVisible(g_ttView));
    EXPECT_FALSE(IsWindowVisible(g_fileList));
    screenshot("shell-empty-page2");

    command(kIdPillHome);
    EXPECT_EQ(g_page, 0);
    EXPECT_FALSE(IsWindowVisible(g_pillHome));
}

TEST_F(ShellWindow, StartsOnAFilledDatabase) {
    // The assignment is due three days (3 × 86400 s) from now, inside the seven-day window the
    // status bar warns about.
    Course c = seed_course("信号与系统", {"课件/第1章 傅里叶变换.pdf", "作业/作业1.docx", "notes.txt"});
    {
        Database db;
        ASSERT_TRUE(db.open(default_db_path()));
        Assignment a;
        a.course_id = c.id;
        a.seq = 1;
        a.title = "第一次作业";
        a.due_date = format_date(os::now() + 3 * 86400);
        ASSERT_TRUE(db.add_assignment(a));
    }
    start();
    ASSERT_EQ(g_courses.size(), 1u);
    EXPECT_EQ(g_selCourse, 0);
    EXPECT_EQ(SendMessageW(g_courseList, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(g_fileList, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(StatusText(0), L"⚠ 1 项作业将在 7 天内截止，详见各课程");
    EXPECT_EQ(StatusText(1).rfind(L"课程 1 ｜ 文件 3 ｜ 已索引 0 ｜ 共 ", 0), 0u);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("[提醒] 信号与系统 · 第一次作业 · 截止 ", 0) == 0;
    }));
    screenshot("shell-filled-page0");
    ShowPage(1);
    screenshot("shell-filled-page1");
    ShowPage(2);
    screenshot("shell-filled-page2");
}

TEST_F(ShellWindow, SecondInstanceBringsTheFirstForwardAndExits) {
    start();
    // Another top-level window takes the foreground first, so the check at the end shows the
    // second instance brought g_hwnd back.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 300,
                                 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(other);
    kit::pump_for(200);
    ASSERT_NE(GetForegroundWindow(), g_hwnd);

    // Starts the real executable as a separate process. The exit code starts at 99, so a failed
    // GetExitCodeProcess cannot pass as 0.
    std::wstring exe = testkit::host_path(QF_APP_EXE);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::wstring cmd = L"\"" + exe + L"\"";
    ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // Messages are pumped while waiting, so this window can answer whatever the second instance
    // sends it before exiting.
    bool ended = kit::pump_until([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 30000);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    // Both handles are closed before the ASSERT, so a failure does not leak them.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_TRUE(ended);
    EXPECT_EQ(code, 0u);
    kit::pump_for(200);
    EXPECT_EQ(GetForegroundWindow(), g_hwnd);
    DestroyWindow(other);
}

TEST_F(ShellWindow, ScanRunsOnTheWorkerAndCompletes) {
    Course c = seed_course("高等数学", {});
    // The files are written after the course is seeded, so the database knows none of them until
    // the scan: the list starts empty.
    testkit::write(path_join(u16(c.root_path), L"课件\\第一讲.pdf"), "pdf bytes");
    testkit::write(path_join(u16(c.root_path), L"作业\\习题1.docx"), "docx bytes");
    testkit::write(path_join(u16(c.root_path), L"草稿.txt"), "draft");
    start();
    ShowPage(1);
    EXPECT_EQ(SendMessageW(g_fileList, LVM_GETITEMCOUNT, 0, 0), 0);

    command(kCmdScan);
    // The busy state is set before the command returns, while the scan itself runs on the worker.
    ASSERT_TRUE(g_busy);
    EXPECT_EQ(kit::window_text(g_hwnd), std::wstring(L"［扫描…］ ") + kAppTitle);
    EXPECT_TRUE(IsWindowVisible(g_pillStop));
    EXPECT_TRUE(IsWindowEnabled(g_pillStop));
    // During the task only Stop stays usable: the other pills and the timetable's sixth button are
    // disabled, and progress starts at 0.
    for (HWND p : {g_pillImport, g_pillTools, g_pillFiles, g_pillHome}) EXPECT_FALSE(IsWindowEnabled(p));
    EXPECT_FALSE(IsWindowEnabled(g_ttButtons[5]));
    EXPECT_EQ(g_progress, 0);

    wait_idle();
    EXPECT_TRUE(logged("扫描到 3 个文件，开始同步…"));
    EXPECT_TRUE(logged("扫描完成：新增 3，更新 0，移除 0，无变化 0"));
    // Progress goes back to -1 when the task is done, and the title loses its prefix.
    EXPECT_EQ(g_progress, -1);
    EXPECT_EQ(kit::window_text(g_hwnd), kAppTitle);
    EXPECT_FALSE(IsWindowVisible(g_pillStop));
    for (HWND p : {g_pillImport, g_pillTools, g_pillFiles, g_pillHome}) EXPECT_TRUE(IsWindowEnabled(p));
    EXPECT_EQ(SendMessageW(g_fileList, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(StatusText(0), L"扫描完成：新增 3，更新 0，移除 0，无变化 0");  // the result, for a while
    EXPECT_EQ(StatusText(1).rfind(L"课程 1 ｜ 文件 3 ｜ 已索引 0 ｜ 共 ", 0), 0u);
    EXPECT_EQ(g_db.list_files(c.id, "").size(), 3u);
}

TEST_F(ShellWindow, ProgressShowsInTheStatusBarAndTheStrip) {
    start();
    // The task reports 40% once and then blocks, so the test can read a steady status line and
    // strip.
    RunTask(L"测试", [this]() {
        PostProgress(40);
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ASSERT_TRUE(kit::pump_until([] { return g_progress == 40; }, 5000));
    EXPECT_EQ(StatusText(0), L"正在测试…（40%）");
    // UpdateWindow flushes the pending paint so GetPixel reads the new strip. In row 1 it is
    // accent-coloured up to 40% of the width and background after; 5 pixels on each side keep
    // clear of the edge.
    UpdateWindow(g_hwnd);
    HDC dc = GetDC(g_hwnd);
    RECT rc;
    GetClientRect(g_hwnd, &rc);
    EXPECT_EQ(GetPixel(dc, rc.right * 40 / 100 - 5, 1), ui::C.accent);
    EXPECT_EQ(GetPixel(dc, rc.right * 40 / 100 + 5, 1), ui::C.bg);
    ReleaseDC(g_hwnd, dc);
    release = true;
    wait_idle();
    EXPECT_EQ(StatusText(0), L"测试完成");
}

TEST_F(ShellWindow, DroppedFilesAreImportedAfterTheQuestion) {
    Course c = seed_course("数据结构", {});
    testkit::write(tmp / "drop/a/1.pdf", "1");
    testkit::write(tmp / "drop/a/2.pptx", "2");
    testkit::write(tmp / "drop/a/sub/3.txt", "3");
    testkit::write(tmp / "drop/4.docx", "4");
    start();
    // The folder is expanded into its files, including those in sub, so one folder and one file
    // give the 4 files that the question names.
    SendMessageW(g_hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(kit::make_drop({tmp / "drop/a", tmp / "drop/4.docx"})), 0);
    ASSERT_EQ(kit::g_boxes.size(), 1u);
    EXPECT_EQ(kit::g_boxes[0].text, L"将导入 4 个文件到课程「数据结构」，是否继续？");
    EXPECT_EQ(kit::g_boxes[0].caption, L"翎卷阁");
    ASSERT_TRUE(g_busy);
    EXPECT_EQ(g_taskLabel, L"导入");
    wait_idle();
    EXPECT_TRUE(logged("导入完成：成功 4，失败 0（分类建议已自动应用）"));
    EXPECT_EQ(g_db.list_files(c.id, "").size(), 4u);
    EXPECT_EQ(SendMessageW(g_fileList, LVM_GETITEMCOUNT, 0, 0), 4);
}

TEST_F(ShellWindow, DropWithoutCourseOrWhileBusyIsRefused) {
    testkit::write(tmp / "x.pdf", "x");
    start();
    // With no course there is nowhere to import to, so the drop is refused before any task starts.
    SendMessageW(g_hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(kit::make_drop({tmp / "x.pdf"})), 0);
    ASSERT_EQ(kit::g_boxes.size(), 1u);
    EXPECT_EQ(kit::g_boxes[0].text, L"请先新建或选择一门课程，再拖入文件。");

    // With a task running, the refusal names it, and the unchanged g_taskSeq shows no second task
    // was queued.
    run_blocking_task(L"扫描");
    uint64_t seq = g_taskSeq;
    SendMessageW(g_hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(kit::make_drop({tmp / "x.pdf"})), 0);
    ASSERT_EQ(kit::g_boxes.size(), 2u);
    EXPECT_EQ(kit::g_boxes[1].text, kBusyScan);
    EXPECT_EQ(g_taskSeq, seq);
}

TEST_F(ShellWindow, BusyRefusalNamesTheRunningTask) {
    seed_course("线性代数", {"a.txt"});
    start();
    run_blocking_task(L"扫描");
    uint64_t seq = g_taskSeq;
    // Each of these commands gets its own refusal box while the scan runs.
    for (int id : {kCmdScan, kCmdIndex, kIdPillTools}) {
        kit::g_boxes.clear();
        command(id);
        ASSERT_EQ(kit::g_boxes.size(), 1u) << id;
        EXPECT_EQ(kit::g_boxes[0].text, kBusyScan);
        EXPECT_EQ(kit::g_boxes[0].caption, L"翎卷阁");
        Sleep(420);  // past the debounce of the next command
    }
    EXPECT_EQ(g_taskSeq, seq);
    EXPECT_TRUE(g_busy);
    // The box ended its modal state without ending the busy one.
    EXPECT_EQ(StatusText(0), L"正在扫描…");
}

TEST_F(ShellWindow, StopSetsTheFlagAndTheTaskEndsItself) {
    start();
    // After Stop the task sleeps another 100 ms, so the busy title can still be checked right
    // after g_cancel is set. Only when the worker returns does the status read 已停止测试.
    RunTask(L"测试", []() {
        while (!g_cancel) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    command(kIdPillStop);
    EXPECT_TRUE(g_cancel);
    EXPECT_TRUE(logged("[停止] 正在中止当前任务…"));
    EXPECT_EQ(kit::window_text(g_hwnd), std::wstring(L"［测试…］ ") + kAppTitle);
    wait_idle();
    EXPECT_EQ(kit::window_text(g_hwnd), kAppTitle);
    EXPECT_EQ(StatusText(0), L"已停止测试");
}

TEST_F(ShellWindow, ClosingWhileBusyAsksFirst) {
    start();
    run_blocking_task(L"扫描");
    kit::g_answers = {IDNO};
    // Posted, not sent, so the close handler runs inside pump_until, where the box hook gives the
    // queued answer.
    PostMessageW(g_hwnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kit::pump_until([] { return kit::g_boxes.size() == 1; }, 5000));
    EXPECT_EQ(kit::g_boxes[0].text, L"仍有任务在执行（扫描），确定要退出吗？");
    kit::pump_for(100);
    EXPECT_TRUE(IsWindow(g_hwnd));
    EXPECT_TRUE(g_busy);
    EXPECT_FALSE(g_cancel);

    // This time the answer is yes: the window is destroyed, the quit message arrives, and the
    // worker is no longer joinable.
    kit::g_answers = {IDYES};
    PostMessageW(g_hwnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kit::pump_until([] { return kit::g_quit_seen; }, 10000));
    EXPECT_EQ(kit::g_boxes.size(), 2u);
    EXPECT_FALSE(IsWindow(g_hwnd));
    EXPECT_FALSE(g_worker.joinable());
}

TEST_F(ShellWindow, TaskErrorsAreShownAndTheWindowReturnsToReady) {
    start();
    // A std::exception's message becomes the box text, a [错误] log line and the 测试失败： status. An
    // exception of any other type, such as the int below, shows a fixed message.
    RunTask(L"测试", []() { throw std::runtime_error("磁盘已满"); });
    wait_idle();
    ASSERT_EQ(kit::g_boxes.size(), 1u);
    EXPECT_EQ(kit::g_boxes[0].text, L"磁盘已满");
    EXPECT_TRUE(logged("[错误] 磁盘已满"));
    EXPECT_EQ(StatusText(0), L"测试失败：磁盘已满");

    RunTask(L"测试", []() { throw 42; });
    wait_idle();
    ASSERT_EQ(kit::g_boxes.size(), 2u);
    EXPECT_EQ(kit::g_boxes[1].text, L"任务执行中发生未知错误");
}

TEST_F(ShellWindow, CompletionOfAnOldTaskChangesNothing) {
    start();
    run_blocking_task(L"测试");
    // A done message whose sequence number is not g_taskActive is ignored: the task stays active
    // until its own completion arrives.
    PostMessageW(g_hwnd, kMsgTaskDone, static_cast<WPARAM>(g_taskActive + 7), 0);
    kit::pump_for(150);
    EXPECT_TRUE(g_busy);
    EXPECT_NE(g_taskActive, 0u);
    release = true;
    wait_idle();
    EXPECT_EQ(g_taskActive, 0u);
}

// The worker finished, but its last message never reached the window (a
// full queue): the busy state still ends.
TEST_F(ShellWindow, BusyStateEndsWhenTheDoneMessageIsLost) {
    // Polls up to 500 × 10 ms = 5 s to remove the done message before the window can handle it.
    start();
    std::atomic<bool> ran{false};
    RunTask(L"测试", [&ran]() { ran = true; });
    MSG m;
    bool removed = false;
    for (int i = 0; i < 500 && !removed; ++i) {
        removed = PeekMessageW(&m, g_hwnd, kMsgTaskDone, kMsgTaskDone, PM_REMOVE) != FALSE;
        if (!removed) Sleep(10);
    }
    ASSERT_TRUE(removed);
    EXPECT_TRUE(ran);
    // Without that message the window is still busy; wait_idle then shows the busy state ends by
    // another route.
    EXPECT_TRUE(g_busy);
    wait_idle();
    EXPECT_EQ(g_taskActive, 0u);
    EXPECT_EQ(StatusText(0), L"测试完成");
    EXPECT_TRUE(IsWindowEnabled(g_pillTools));
}

// A task error and an archive result that arrive while a form is open are
// shown once it closes, in the order they came.
TEST_F(ShellWindow, ResultsArrivingDuringAFormAreShownAfterIt) {
    start();
    std::vector<FormField> one(1);
    one[0].label = L"标签：";
    // Static because the timer callback is a plain function pointer and cannot capture.
    static HWND s_form = nullptr;
    // While the form is open the hook queues an error and an archive result, then arms a 300 ms
    // timer that clicks IDCANCEL on the form. The hook returns 0, as the other hook that closes
    // its form by a posted message does.
    kit::g_on_form = [](HWND form) {
        s_form = form;
        PostError("磁盘已满");
        ArchiveResult r;
        r.ok = true;
        r.zip_path = L"C:\\out\\课程.zip";
        PostToUi([r] { ShowArchiveResult(r); });
        SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            PostMessageW(s_form, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        return 0;
    };
    kit::g_answers = {IDNO};
    // The cancelled form returns false. Right after it no box has appeared, yet the error is
    // already in the log.
    EXPECT_FALSE(ShowForm(g_hwnd, L"标签", one, 520));
    EXPECT_TRUE(kit::g_boxes.empty());  // nothing while the form was open
    EXPECT_TRUE(logged("[错误] 磁盘已满"));
    // Both held-back boxes appear only once messages are pumped, the error before the archive
    // result.
    ASSERT_TRUE(kit::pump_until([] { return kit::g_boxes.size() == 2; }, 3000));
    EXPECT_EQ(kit::g_boxes[0].text, L"磁盘已满");
    EXPECT_EQ(kit::g_boxes[1].caption, u16(kArchiveDoneCaption));
    EXPECT_FALSE(g_modal);
}

TEST_F(ShellWindow, DroppedPathsAreReadAtTheirFullLength) {
    // The path grows past 300 characters, beyond the 260 of MAX_PATH, so a reader bounded by
    // MAX_PATH would cut it short.
    std::wstring deep = L"C:\\课程资料";
    while (deep.size() < 300) deep += L"\\第十二章 傅里叶变换与频域分析";
    deep += L"\\讲义.pdf";
    HGLOBAL drop = kit::make_drop({L"C:\\a.pdf", deep});
    std::vector<std::wstring> paths = DroppedPaths(reinterpret_cast<HDROP>(drop));
    // The handle from make_drop belongs to the test and is freed here.
    GlobalFree(drop);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], L"C:\\a.pdf");
    EXPECT_EQ(paths[1], deep);
}

TEST_F(ShellWindow, MessageBoxesAreModal) {
    start();
    bool modal_seen = false, enabled_seen = true;
    // While the box is up, the hook records the modal flag and whether the main window is
    // disabled, and issues the guide command; only one box results.
    kit::g_on_box = [&](const kit::Box&) {
        modal_seen = g_modal;
        enabled_seen = IsWindowEnabled(g_hwnd) != FALSE;
        OnCommand(g_hwnd, kCmdGuide, BN_CLICKED);  // ignored while modal
    };
    command(kCmdAbout);
    kit::g_on_box = nullptr;
    ASSERT_EQ(kit::g_boxes.size(), 1u);
    EXPECT_EQ(kit::g_boxes[0].caption, L"关于 翎卷阁");
    EXPECT_EQ(kit::g_boxes[0].text.rfind(L"翎卷阁 Quillfolio v1.0.0", 0), 0u);
    EXPECT_TRUE(modal_seen);
    EXPECT_FALSE(enabled_seen);
    EXPECT_FALSE(g_modal);
    EXPECT_TRUE(IsWindowEnabled(g_hwnd));
    EXPECT_EQ(StatusText(0), L"就绪");

    // Waits past the 400 ms debounce, so the guide command is not dropped as a repeat.
    Sleep(420);
    command(kCmdGuide);
    ASSERT_EQ(kit::g_boxes.size(), 2u);
    EXPECT_EQ(kit::g_boxes[1].caption, L"使用说明");
    EXPECT_EQ(kit::g_boxes[1].text.rfind(L"使用步骤：", 0), 0u);
}

TEST_F(ShellWindow, CommandsRepeatedWithin399msAreDropped) {
    // The same id within 399 ms is dropped: 1000 then 1300 is 300 ms apart. 1400 passes because it
    // is measured from 1000, the last accepted call, not from the dropped one.
    EXPECT_TRUE(DebounceCmd(125, 1000));
    EXPECT_FALSE(DebounceCmd(125, 1300));
    EXPECT_TRUE(DebounceCmd(125, 1400));   // 400 ms after the last accepted one
    EXPECT_TRUE(DebounceCmd(122, 1500));
    EXPECT_TRUE(DebounceCmd(122, 1600));   // week stepping is exempt
    // 1650 is only 250 ms after 1400: the exempt 122 calls did not replace 125 as the previous
    // command.
    EXPECT_FALSE(DebounceCmd(125, 1650));  // and does not count as the previous command
    EXPECT_TRUE(DebounceCmd(401, 1700));
    EXPECT_TRUE(DebounceCmd(125, 1750));   // another id came between
    EXPECT_TRUE(DebounceCmd(400, 0xFFFFFFF0u));
    // The ticks are unsigned: 0x100 − 0xFFFFFFF0 wraps to 0x110 = 272 ms, so the command is
    // dropped as a repeat.
    EXPECT_FALSE(DebounceCmd(400, 0x100u));  // the tick count wrapped

    start();
    ShowPage(2);
    // The second toggle falls within the debounce and is dropped, so day view stays on.
    command(kIdTtDayView);
    command(kIdTtDayView);
    EXPECT_TRUE(ttwin::day_view());
    EXPECT_EQ(kit::window_text(g_ttButtons[4]), L"日视图");
}

TEST_F(ShellWindow, DpiChangeRelaysOutThePage) {
    start();
    ShowPage(1);
    HFONT before = g_font;
    RECT wr;
    GetWindowRect(g_hwnd, &wr);
    RECT suggested = {wr.left, wr.top, wr.left + 1600, wr.top + 1000};
    // The message carries the new DPI in both halves of wParam and a suggested window rectangle of
    // 1600 × 1000 in lParam.
    SendMessageW(g_hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    kit::pump_for(100);
    EXPECT_EQ(ui::dpi(), 144);
    EXPECT_NE(g_font, before);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(g_fileList, WM_GETFONT, 0, 0)), g_font);
    GetWindowRect(g_hwnd, &wr);
    EXPECT_EQ(wr.right - wr.left, 1600);
    RECT rc;
    GetClientRect(g_hwnd, &rc);
    // The expected layout comes from the same geometry functions at 144 DPI with the real button
    // widths, then is compared with the children's actual places.
    FilesPage p = files_page(rc.right, rc.bottom, 144, ui::button_width(g_btnSearch), ui::button_width(g_btnReset));
    RECT cl = child_rect(g_courseList);
    EXPECT_EQ(cl.left, p.course_list.x);
    EXPECT_EQ(cl.top, p.course_list.y);
    EXPECT_EQ(cl.bottom, p.course_list.bottom());
    RECT fl = child_rect(g_fileList);
    EXPECT_EQ(fl.left, p.file_list.x);
    EXPECT_EQ(fl.right, p.file_list.right());
    PillLayout pills = pill_layout(rc.right, rc.bottom, 144);
    EXPECT_EQ(child_rect(g_pillTools).left, pills.tools.x);
    screenshot("shell-dpi144-page1");

    // The same DPI again only moves the window.
    HFONT now = g_font;
    // The same DPI keeps the font handle; only the suggested size, here 1400 wide, is applied.
    RECT again = {wr.left, wr.top, wr.left + 1400, wr.top + 900};
    SendMessageW(g_hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&again));
    EXPECT_EQ(g_font, now);
    GetWindowRect(g_hwnd, &wr);
    EXPECT_EQ(wr.right - wr.left, 1400);
}

TEST_F(ShellWindow, FormsWriteBackOnOkOnly) {
    start();
    RECT client = {};
    LRESULT combo_sel = -2;
    // Records the form's client size, types into the first field and reads the combo's current
    // selection.
    kit::g_on_form = [&](HWND form) {
        GetClientRect(form, &client);
        SetWindowTextW(GetDlgItem(form, 1000), L"新名称");
        combo_sel = SendMessageW(GetDlgItem(form, 1001), CB_GETCURSEL, 0, 0);
        return IDOK;
    };
    std::vector<FormField> fields(2);
    fields[0].label = L"名称：";
    fields[0].value = L"旧名称";
    fields[1].label = L"状态：";
    // A value that is not among the options: the combo starts at index 0, and OK writes back 进行中.
    fields[1].value = L"不在其中";
    fields[1].options = {L"进行中", L"已结课"};
    EXPECT_TRUE(ShowForm(g_hwnd, L"编辑", fields, 520));
    EXPECT_EQ(client.right, 520);
    // 20 + 2 × (30 + 12) + 64 = 168 pixels for two fields; one field gives 20 + 42 + 64 = 126,
    // checked below.
    EXPECT_EQ(client.bottom, 20 + 2 * (30 + 12) + 64);
    EXPECT_EQ(combo_sel, 0);
    EXPECT_EQ(fields[0].value, L"新名称");
    EXPECT_EQ(fields[1].value, L"进行中");
    EXPECT_FALSE(g_modal);
    EXPECT_TRUE(IsWindowEnabled(g_hwnd));

    std::vector<FormField> one(1);
    one[0].label = L"标签：";
    one[0].value = L"原样";
    kit::g_on_form = [&](HWND form) {
        GetClientRect(form, &client);
        SetWindowTextW(GetDlgItem(form, 1000), L"改了");
        // Closing with WM_CLOSE counts as cancel: ShowForm returns false and the typed text is not
        // written back.
        PostMessageW(form, WM_CLOSE, 0, 0);
        return 0;
    };
    EXPECT_FALSE(ShowForm(g_hwnd, L"标签", one, 520));
    EXPECT_EQ(client.bottom, 126);
    EXPECT_EQ(one[0].value, L"原样");
    EXPECT_EQ(kit::g_forms, (std::vector<std::wstring>{L"编辑", L"标签"}));

    // A form while another modal is open shows nothing.
    BeginModal();
    EXPECT_FALSE(ShowForm(g_hwnd, L"不会出现", one, 520));
    EndModal();
    EXPECT_EQ(kit::g_forms.size(), 2u);
}

// Notes and hints in forms are for reading: typing into them changes
// nothing. The duplicate check names the course it looked at.
TEST_F(ShellWindow, NotesAreReadOnlyAndTheDuplicateCheckNamesItsCourse) {
    seed_course("高等数学", {"a.txt"});
    start();
    static std::wstring s_note, s_last;
    static bool s_read_only;
    kit::g_on_form = [](HWND form) {
        // The last input of the form: the settings' note, the timetable's hints.
        HWND last = nullptr;
        // Walks control ids upward from 1000 until GetDlgItem finds none, keeping the last control
        // found.
        for (int id = 1000; GetDlgItem(form, id); ++id) last = GetDlgItem(form, id);
        s_read_only = last && (GetWindowLongW(last, GWL_STYLE) & ES_READONLY) != 0;
        s_note = kit::window_text(last);
        SetFocus(last);
        // A typed character leaves a read-only edit's text as it was, which s_last is compared
        // against.
        SendMessageW(last, WM_CHAR, L'x', 0);
        s_last = kit::window_text(last);
        return IDCANCEL;
    };
    command(kCmdSettings);
    EXPECT_TRUE(s_read_only);
    EXPECT_EQ(s_last, s_note);
    Sleep(420);
    command(kIdTtSettings);
    EXPECT_EQ(kit::g_forms.back(), L"课表设置");
    EXPECT_TRUE(s_read_only);
    EXPECT_EQ(s_note, L"08:00-09:40");
    Sleep(420);
    // Index 0 selects the one seeded course, whose name the duplicates form must show in its
    // title.
    g_selCourse = 0;
    command(kCmdDuplicates);
    EXPECT_EQ(kit::g_forms.back(), L"重复文件检测 —— 高等数学");
}

TEST_F(ShellWindow, IndexTaskReportsEachTenthFileAndTheTotal) {
    std::vector<std::string> names;
    // Twelve text files: the log holds progress lines for the 1st, 10th and 12th file, cut at the
    // full-width colon before comparing.
    for (int i = 1; i <= 12; ++i) names.push_back("笔记" + std::to_string(i) + ".txt");
    Course c = seed_course("概率论", names);
    start();
    command(kCmdIndex);
    ASSERT_TRUE(g_busy);
    EXPECT_EQ(g_taskLabel, L"建索引");
    wait_idle();
    std::vector<std::string> progress;
    for (const std::string& l : log)
        if (l.rfind("索引 (", 0) == 0) progress.push_back(l.substr(0, l.find("：")));
    EXPECT_EQ(progress, (std::vector<std::string>{"索引 (1/12)", "索引 (10/12)", "索引 (12/12)"}));
    EXPECT_TRUE(logged("全文索引完成，成功索引 12 个文件"));
    EXPECT_EQ(StatusText(1).rfind(L"课程 1 ｜ 文件 12 ｜ 已索引 12 ｜ 共 ", 0), 0u);
}

TEST_F(ShellWindow, ToolsMenuListsEveryCommandWhileModal) {
    start();
    // Static so the capture-less timer callback can fill them.
    static std::vector<std::wstring> items;
    static bool modal_in_menu = false;
    items.clear();
    // The tools command stays inside the popup menu's modal loop. A 300 ms timer finds the menu
    // window by its class #32768 and keeps firing until it does. It then reads each item by
    // position, with separators as empty strings. EndMenu lets the command return.
    SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
        HWND menu_wnd = FindWindowW(L"#32768", nullptr);
        if (!menu_wnd) return;
        KillTimer(nullptr, id);
        auto menu = reinterpret_cast<HMENU>(SendMessageW(menu_wnd, 0x01E1 /* MN_GETHMENU */, 0, 0));
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t buf[128] = {};
            GetMenuStringW(menu, i, buf, 128, MF_BYPOSITION);
            items.push_back(buf);
        }
        // Records that the window counted as modal while the menu was open.
        modal_in_menu = g_modal;
        EndMenu();
    });
    command(kIdPillTools);
    EXPECT_TRUE(modal_in_menu);
    EXPECT_FALSE(g_modal);
    // Each command has its own access key.
    const std::vector<std::wstring> expected = {
        L"本日待做日程(&H)", L"课程资料(&F)", L"课程表(&T)", L"", L"新建课程(&N)…", L"导入文件(&I)…",
        L"导入整个目录(&D)…", L"导入 Excel 课表(&X)…", L"按课表补建课程(&B)…",
        L"课表设置（开学日期 / 节次）(&K)…", L"清空课程表(&C)", L"导出日历（.ics）(&L)…", L"",
        L"扫描课程目录(&S)", L"建立全文索引(&M)", L"一键归档(&A)", L"重复文件查重(&U)", L"作业清单检查(&W)",
        L"导出材料清单(&E)", L"", L"到期提醒(&R)", L"设置(&P)…", L"使用说明(&G)", L"关于翎卷阁(&O)", L"",
        L"退出(&Q)"};
    EXPECT_EQ(items, expected);
}

TEST_F(ShellWindow, CourseCommandsGoThroughTheirForms) {
    seed_course("旧课名", {"a.txt"});
    start();
    // OK with the name left empty is refused with a box, and no course is added.
    kit::g_on_form = [](HWND) { return IDOK; };  // the name stays empty
    command(kCmdNewCourse);
    ASSERT_EQ(kit::g_boxes.size(), 1u);
    EXPECT_EQ(kit::g_boxes[0].text, L"课程名称不能为空。");
    EXPECT_EQ(g_courses.size(), 1u);

    kit::g_on_form = [](HWND form) {
        SetWindowTextW(GetDlgItem(form, 1000), L"新课名");
        // The leading space is tolerated: " 12" is stored as hw_count 12.
        SetWindowTextW(GetDlgItem(form, 1006), L" 12");
        return IDOK;
    };
    Sleep(420);
    command(kCmdEditCourse);
    EXPECT_EQ(kit::g_forms.back(), L"编辑课程");
    ASSERT_EQ(g_courses.size(), 1u);
    EXPECT_EQ(g_courses[0].name, "新课名");
    EXPECT_EQ(g_courses[0].hw_count, 12);
    EXPECT_EQ(g_courseItems[0].title, L"新课名");
    EXPECT_TRUE(logged("已更新课程信息：新课名"));

    kit::g_answers = {IDYES};
    Sleep(420);
    command(kCmdDeleteCourse);
    // The confirmation says that only the software's records are removed, and the yes answer then
    // deletes the course.
    EXPECT_EQ(kit::g_boxes.back().text,
              L"确定要删除课程「新课名」吗？\n\n只会删除软件中的索引与清单记录，不会删除磁盘上的资料文件。");
    EXPECT_TRUE(g_courses.empty());
    EXPECT_FALSE(CurrentCourse().has_value());
    EXPECT_TRUE(logged("已删除课程记录：新课名"));
}

TEST_F(ShellWindow, AssignmentFormReopensUntilTheInputIsEmpty) {
    Course c = seed_course("大学物理", {});
    start();
    int opened = 0;
    kit::g_on_form = [&](HWND form) {
        ++opened;
        if (opened == 1) SetWindowTextW(GetDlgItem(form, 1001), L"1 实验报告 2026-12-20 进行中");
        return IDOK;
    };
    command(kCmdAssignments);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(kit::g_forms, (std::vector<std::wstring>{L"作业清单与截止日期", L"作业清单与截止日期"}));
    EXPECT_TRUE(logged("已保存作业记录：第 1 次 · 实验报告"));
    std::vector<Assignment> as = g_db.list_assignments(c.id);
    ASSERT_EQ(as.size(), 1u);
    EXPECT_EQ(as[0].due_date, "2026-12-20");
    EXPECT_EQ(g_courses[0].hw_count, 1);
}

TEST_F(ShellWindow, CourseOfTheRunningTaskKeepsItsRecordAndFolder) {
    Course c = seed_course("操作系统", {"a.txt"});
    start();
    // The blocking task is tied to this course, so deleting it and moving its folder are refused,
    // while other fields such as the teacher still save.
    run_blocking_task(L"扫描", c.id);
    command(kCmdDeleteCourse);
    ASSERT_FALSE(kit::g_boxes.empty());
    EXPECT_EQ(kit::g_boxes.back().text, L"课程「操作系统」正在扫描，不能删除。请等任务结束或点击「停止」后再试。");
    EXPECT_EQ(g_db.get_course(c.id).name, "操作系统");

    kit::g_on_form = [](HWND form) {
        SetWindowTextW(GetDlgItem(form, 1005), L"D:\\别处");
        return IDOK;
    };
    Sleep(420);
    command(kCmdEditCourse);
    EXPECT_EQ(kit::g_boxes.back().text,
              L"课程「操作系统」正在扫描，不能更改资料目录。请等任务结束或点击「停止」后再试。");
    EXPECT_EQ(g_db.get_course(c.id).root_path, c.root_path);

    kit::g_on_form = [](HWND form) {  // other fields may change meanwhile
        SetWindowTextW(GetDlgItem(form, 1002), L"李老师");
        return IDOK;
    };
    Sleep(420);
    command(kCmdEditCourse);
    EXPECT_EQ(g_db.get_course(c.id).teacher, "李老师");
    release = true;
    wait_idle();
}

// The course list is replaced while a form is open (a task finishing, another
// program deleting a course): the form's result goes to the course by id.
TEST_F(ShellWindow, FormsFindTheirCourseAgainById) {
    Course a = seed_course("甲", {}), b = seed_course("乙", {});
    start();
    // What another program does while the form is open, and the list reload that follows.
    auto delete_elsewhere = [](int64_t id) {
        Database other;
        other.open(default_db_path());
        other.delete_course(id);
        RefreshCourseList();
    };
    struct Step {
        int command;
        int64_t deleted;
        int field;
        const wchar_t* input;
    } steps[] = {{kCmdEditCourse, a.id, 1000, L"乙改"}, {kCmdAssignments, b.id, 1001, L"1 报告"}};
    g_selCourse = 1;
    for (const Step& st : steps) {
        kit::g_on_form = [&](HWND form) {
            delete_elsewhere(st.deleted);
            SetWindowTextW(GetDlgItem(form, st.field), st.input);
            return IDOK;
        };
        Sleep(420);
        command(st.command);
        if (st.command == kCmdEditCourse) {
            EXPECT_EQ(g_db.get_course(b.id).name, "乙改");
        }
    }
    // At the end both courses are gone and no assignment is listed.
    EXPECT_TRUE(g_db.list_courses().empty());
    EXPECT_TRUE(g_db.list_assignments(0).empty());

    // This time the course under edit is itself deleted while its form is open, so a box reports
    // the loss and nothing is written.
    Course gone = seed_course("丙", {});
    RefreshCourseList();
    g_selCourse = 0;
    kit::g_on_form = [&](HWND) {
        delete_elsewhere(gone.id);
        return IDOK;
    };
    Sleep(420);
    command(kCmdEditCourse);
    EXPECT_EQ(kit::g_boxes.back().text, L"该课程已被删除，修改未保存。");
    EXPECT_TRUE(g_db.list_courses().empty());
}

TEST(PickedFiles, OneFullPathOrAFolderWithNames) {
    testkit::TempDir tmp;
    testkit::write(tmp / "a.pdf", "a");
    // The length passed is size() + 1, counting the string's own terminator, so each buffer ends
    // in two NULs. A lone path is returned whole; a folder followed by names is joined into one
    // path per name; a folder alone gives nothing.
    std::wstring one = (tmp / "a.pdf") + std::wstring(1, L'\0');
    EXPECT_EQ(split_picked_files(one.c_str(), one.size() + 1), std::vector<std::wstring>{tmp / "a.pdf"});
    std::wstring dir_only = tmp.path() + std::wstring(1, L'\0');
    EXPECT_TRUE(split_picked_files(dir_only.c_str(), dir_only.size() + 1).empty());
    std::wstring many = tmp.path() + L'\0' + L"a.pdf" + L'\0' + L"b c.docx" + L'\0';
    EXPECT_EQ(split_picked_files(many.c_str(), many.size() + 1),
              (std::vector<std::wstring>{path_join(tmp.path(), L"a.pdf"), path_join(tmp.path(), L"b c.docx")}));
}

}  // namespace
