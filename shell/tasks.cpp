/*
 * Runs one background task at a time on g_worker and keeps the window's busy state. RunTask resets
 * the shared state (sequence number, course, label, progress, last line), starts the busy timer
 * and the thread. The thread reports only through closures or messages posted to the main window,
 * which OnRunPosted, OnTaskProgress and OnTaskDone handle on the UI thread. OnTaskDone acts only
 * on the active sequence number, so a late done message cannot end a newer task. The busy timer
 * ends the task when the worker recorded its end but the done message never arrived.
 */
#include "shell/tasks.h"

#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include "core/utf.h"
#include "library/status_text.h"
#include "library/index_build.h"
#include "library/ocr_stage.h"
#include "library/scan.h"
#include "shell/forms.h"
#include "shell/layout.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/ui.h"

std::thread g_worker;
std::atomic<bool> g_cancel{false};
std::atomic<bool> g_busy{false};
std::atomic<uint64_t> g_taskSeq{0};
std::atomic<uint64_t> g_taskActive{0};
std::wstring g_taskLabel;
std::atomic<int> g_progress{-1};
std::atomic<int64_t> g_taskCourse{0};
std::string g_taskLastLine;

namespace {

// The sequence number of the last task whose callable returned.
std::atomic<uint64_t> g_taskEnded{0};

// Called only on the UI thread, which is also the only place g_taskLabel is written (RunTask).
std::wstring busy_text() { return L"正在" + g_taskLabel + L"…"; }

// Repaints only the top band of the client area, ui::scale(4) pixels high, after g_progress or the
// busy state changes; FALSE keeps the background from being erased.
void invalidate_strip() {
    RECT rc;
    GetClientRect(g_hwnd, &rc);
    RECT strip = {0, 0, rc.right, ui::scale(4)};
    InvalidateRect(g_hwnd, &strip, FALSE);
}

}  // namespace

// The callable moves to the heap and its pointer travels in LPARAM; OnRunPosted takes ownership
// and deletes it. When the post fails nobody will receive it, so it is deleted here instead of
// leaking.
bool PostToUi(std::function<void()> fn) {
    auto* heap = new std::function<void()>(std::move(fn));
    if (PostMessageW(g_hwnd, kMsgRun, 0, reinterpret_cast<LPARAM>(heap))) return true;
    delete heap;
    return false;
}

// The line is copied into the closure, so the caller's string may be gone before the UI thread
// runs it. Only lines that arrive while a task is busy become g_taskLastLine, the text OnTaskDone
// reports.
void PostLog(const std::string& line) {
    PostToUi([line] {
        Log(line);
        if (g_busy) g_taskLastLine = line;
    });
}

void PostError(const std::string& text) {
    PostToUi([text] { ShowTaskError(text); });
}

void PostProgress(int percent) { PostMessageW(g_hwnd, kMsgProgress, static_cast<WPARAM>(percent), 0); }

bool BusyGuard() {
    if (!g_busy) return false;
    MsgBoxModal(L"当前有任务正在执行（" + g_taskLabel + L"），请稍候或点击「停止」。", kCaption,
                MB_TOPMOST | MB_ICONWARNING);
    return true;
}

bool CourseBusyGuard(const Course& course, const wchar_t* action) {
    if (!g_busy || g_taskCourse != course.id) return false;
    MsgBoxModal(L"课程「" + u16(course.name) + L"」正在" + g_taskLabel + L"，不能" + action +
                    L"。请等任务结束或点击「停止」后再试。",
                kCaption, MB_TOPMOST | MB_ICONWARNING);
    return true;
}

// A task runs only when none is busy; otherwise the user is told why and nothing starts.
void RunTask(const std::wstring& label, std::function<void()> fn, int64_t course_id) {
    if (g_busy) {
        BusyGuard();
        return;
    }
    // Any finished thread must be joined before g_worker is assigned again, because assigning to a
    // joinable std::thread calls std::terminate.
    StopAndJoinWorker();
    g_cancel = false;
    // For example, the first task gets seq 1. g_taskActive becomes 1, and the done message carries
    // 1 back to OnTaskDone.
    uint64_t seq = ++g_taskSeq;
    g_taskActive = seq;
    g_taskCourse = course_id;
    g_busy = true;
    g_taskLabel = label;
    g_taskLastLine.clear();
    g_progress = 0;
    UpdateTitle();
    ApplyBusyUI();
    PostProgress(0);
    SetTimer(g_hwnd, kBusyTimer, 500, nullptr);
    try {
        g_worker = std::thread([fn = std::move(fn), seq]() {
            try {
                fn();
            } catch (const std::exception& e) {
                PostError(e.what());
            } catch (...) {
                PostError("任务执行中发生未知错误");
            }
            // Recorded before the post, so OnBusyTimer can still end the task if PostMessageW
            // fails.
            g_taskEnded = seq;
            PostMessageW(g_hwnd, kMsgTaskDone, static_cast<WPARAM>(seq), 0);
        });
    } catch (const std::system_error& e) {
        OnTaskDone(static_cast<WPARAM>(seq));
        ShowTaskError(std::string("无法启动后台任务：") + e.what());
    }
}

// The course is copied by value into each lambda, so the worker owns its data.
void StartTask(CourseTask kind) {
    if (BusyGuard()) return;
    std::optional<Course> cur = RequireCourse();
    if (!cur) return;
    Course course = *cur;
    if (kind == CourseTask::scan) {
        RunTask(
            L"扫描",
            [course]() {
                WorkerDb db(g_db);
                scan_course(db.get(), course, g_cancel, PostLog);
            },
            course.id);
        return;
    }
    RunTask(L"建索引", [course]() {
        int n = build_index(g_db, course, g_cancel, [](const std::string& name, int i, int total) {
            // For example, i = 3 of total = 12 gives 25%; a total of 0 or less reports 100.
            PostProgress(total <= 0 ? 100 : i * 100 / total);
            if (index_progress_logged(i, total)) PostLog(index_progress_line(i, total, name));
        }, [](const std::string& name, int page, int pages) {
            // OCR progress goes only to the status bar and not to the log, and only while a task
            // is busy and the status bar exists.
            const std::wstring line = u16(ocr_progress_line(page, pages, name));
            PostToUi([line] {
                if (g_busy && g_status) SetStatusText(0, busy_text() + L"：" + line);
            });
        });
        PostLog(index_done_line(n));
    }, course.id);
}

void ApplyBusyUI() {
    if (!g_hwnd) return;
    bool busy = g_busy;
    if (g_ttButtons[5]) EnableWindow(g_ttButtons[5], !busy);
    EnableWindow(g_pillStop, busy);
    ShowWindow(g_pillStop, busy ? SW_SHOW : SW_HIDE);
    for (HWND p : {g_pillImport, g_pillTools, g_pillFiles, g_pillHome}) EnableWindow(p, !busy);
    RECT rc;
    GetClientRect(g_hwnd, &rc);
    LayoutUI(rc.right, rc.bottom);
    // Only a change of state rewrites the status: a result shown there stays
    // when a form or box closes.
    static int s_was_busy = -1;
    // s_was_busy starts at -1, so the first call always writes the status.
    if (s_was_busy == static_cast<int>(busy)) return;
    s_was_busy = busy;
    if (busy) SetStatusText(0, busy_text());
    else ShowPageStatus();
}

void OnRunPosted(LPARAM lp) {
    // The unique_ptr deletes the callable even if the call throws; a null pointer or an empty
    // function is skipped.
    std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lp));
    if (fn && *fn) (*fn)();
}

void OnTaskProgress(WPARAM wp) {
    if (!g_busy || !g_status) return;
    int p = static_cast<int>(wp);
    // Values above 100 leave g_progress unchanged. The percentage is shown only for 1 to 100, so 0
    // shows the bare label.
    if (p <= 100) g_progress = p;
    std::wstring text = busy_text();
    if (p >= 1 && p <= 100) text += L"（" + std::to_wstring(p) + L"%）";
    SetStatusText(0, text);
    invalidate_strip();
}

void OnTaskDone(WPARAM wp) {
    // Stale or repeated done messages are ignored. After a task ends g_taskActive is 0, so a
    // second message with that seq does nothing.
    if (static_cast<uint64_t>(wp) != g_taskActive) return;
    // Both values are read before the reset below. percent is -1 when no progress above 0 was
    // reported.
    const bool stopped = g_cancel;
    const int percent = g_progress > 0 ? g_progress.load() : -1;
    g_taskActive = 0;
    g_taskCourse = 0;
    g_busy = false;
    g_progress = -1;
    KillTimer(g_hwnd, kBusyTimer);
    UpdateTitle();
    ApplyBusyUI();
    // An import, scan or index changes the courses' counts as well as the list.
    RefreshCourseList();
    RefreshCurrentView();
    invalidate_strip();
    ShowStatusNote(u16(task_end_text(u8(g_taskLabel), stopped, percent, g_taskLastLine)));
}

void OnBusyTimer() {
    uint64_t active = g_taskActive;
    // g_taskEnded equals the active seq only once that task's callable has returned.
    if (active != 0 && g_taskEnded == active) OnTaskDone(static_cast<WPARAM>(active));
}

void ShowTaskError(const std::string& text) {
    Log("[错误] " + text);
    if (g_busy) g_taskLastLine = "[错误] " + text;
    ShowWhenFree([text] { MsgBoxModal(u16(text), kCaption, MB_TOPMOST | MB_ICONERROR); });
}

void StopAndJoinWorker() {
    if (!g_worker.joinable()) return;
    // join returns promptly only if the callable watches g_cancel, which the tasks here pass to
    // their work.
    g_cancel = true;
    g_worker.join();
}
