// The search above the file list: results follow the typing (after a pause,
// on a thread of their own), the edit's keys, and the search itself, which
// turns the file list into a list of hits until the next reset.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

// The query whose hits the file list shows (an empty result names it).
extern std::string g_viewQuery;
extern std::string g_viewNote;  // what the query's reader said of the query shown

LRESULT CALLBACK SearchEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);
// The box's text changed: the search runs once the typing pauses.
void OnSearchTyped();
// The main window's timer; true when it was the typing pause's.
bool OnSearchTimer(UINT_PTR id);
// Runs the search of the edit's text with the scope and type of the two
// drop-downs; an empty text shows the current course's files instead. The
// hits arrive later through the message queue.
void DoSearch();
// Reads the stored text around the query's hits in one file on the search
// thread; the answer arrives through the message queue (ShowPreview).
void RequestPreview(int64_t file_id, const std::string& query);
// True when the scope drop-down limits the search to the selected course.
bool SearchesOneCourse();
// The empty result's offer: the same query over every course.
void SearchAllCourses();
// True while the newest search has not yet shown its hits.
bool SearchPending();
// Ends the search thread (the window is closing).
void StopSearchWorker();
