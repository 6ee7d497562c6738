// The one worker thread and the busy state of the window. A task runs a
// callable on the worker; it reports only by posting closures that own their
// data to the main window, which runs and frees them on the UI thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "store/db.h"

extern std::thread g_worker;
extern std::atomic<bool> g_cancel;
extern std::atomic<bool> g_busy;
extern std::atomic<uint64_t> g_taskSeq;
extern std::atomic<uint64_t> g_taskActive;
extern std::wstring g_taskLabel;
extern std::atomic<int> g_progress;
// The course the running task works on; 0 when none or the task is not a course's.
extern std::atomic<int64_t> g_taskCourse;

// The timer that ends the busy state when the worker finished but its last
// message never arrived.
constexpr UINT_PTR kBusyTimer = 2;
// The last report line of the running task (UI thread), said when it ends.
extern std::string g_taskLastLine;

void RunTask(const std::wstring& label, std::function<void()> fn, int64_t course_id = 0);
// True, after telling the user why `action` must wait, when the running task
// works on this course.
bool CourseBusyGuard(const Course& course, const wchar_t* action);
// The two tasks over the current course, run on the worker.
enum class CourseTask { scan, index };
void StartTask(CourseTask kind);
bool BusyGuard();
void ApplyBusyUI();

// Any thread: `fn` runs on the UI thread (kMsgRun); false, with `fn`
// dropped, when the post fails.
bool PostToUi(std::function<void()> fn);
// Called from the worker: a log line, an error to show, a percentage.
void PostLog(const std::string& line);
void PostError(const std::string& text);
void PostProgress(int percent);

// The UI thread's side of the task messages.
void OnRunPosted(LPARAM lp);
void OnTaskProgress(WPARAM wp);
void OnTaskDone(WPARAM wp);
void OnBusyTimer();
// An error of a task: logged at once, shown once no form or box is open.
void ShowTaskError(const std::string& text);

// Stops a running worker and waits for it (close and destroy of the window).
void StopAndJoinWorker();
