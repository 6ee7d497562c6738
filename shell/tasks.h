// The one worker thread and the busy state of the window. A task runs a
// callable on the worker; it reports only by posting messages to the main
// window, whose payloads the UI thread takes over and frees.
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

void RunTask(const std::wstring& label, std::function<void()> fn, int64_t course_id = 0);
// True, after telling the user why `action` must wait, when the running task
// works on this course.
bool CourseBusyGuard(const Course& course, const wchar_t* action);
void StartTask(int kind);
bool BusyGuard();
void ApplyBusyUI();

// Called from the worker: a heap copy of the text as WM_APP + 1 / WM_APP + 5,
// a percentage as WM_APP + 2.
void PostLog(const std::string& line);
void PostError(const std::string& text);
void PostProgress(int percent);

// The UI thread's side of the task messages.
void OnTaskLog(LPARAM lp);
void OnTaskProgress(WPARAM wp);
void OnTaskDone(WPARAM wp);
void OnTaskError(LPARAM lp);
void OnArchiveDone(LPARAM lp);

// Stops a running worker and waits for it (close and destroy of the window).
void StopAndJoinWorker();
