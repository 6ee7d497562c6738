// Page 1's two lists: the owner-drawn course list on the left and the file
// list on the right, which also shows search results.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/ui.h"
#include "library/search.h"
#include "store/db.h"

// The file menu's commands; a category choice is kFileCategory + its index,
// a status choice kFileStatus + its index, and kFileStatus + 4 clears it.
enum : int {
    kFileOpen = 500,
    kFileReveal = 501,
    kFileTags = 502,
    kFileCopyPath = 503,
    kFileRemove = 504,
    kFileCategory = 600,
    kFileStatus = 700,
};

extern std::vector<Course> g_courses;
extern std::vector<ui::CourseItem> g_courseItems;
extern int g_selCourse;
extern int g_hotCourse;
extern std::vector<FileRow> g_viewFiles;
extern std::vector<SearchHit> g_viewHits;
extern bool g_searchMode;
extern int g_hotRow;
extern std::wstring g_colNames[7];
// The files page's own status: the shown course's count or the search's result.
extern std::wstring g_filesStatus;

void RefreshCourseList();
void ShowCurrentCourseFiles();
LRESULT CALLBACK CourseListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);
LRESULT CALLBACK FileListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);
void DrawCourseRow(const DRAWITEMSTRUCT* dis);
void DrawFileRow(const DRAWITEMSTRUCT* dis);
void AdjustColumns();

// The file list is virtual: it holds only a count, and each row is drawn
// from g_viewFiles or g_viewHits. keep_place keeps the scroll position and
// the selection (a refresh of the same list).
void SetFileRowCount(size_t n, bool keep_place);

int64_t RowFileId(int row);
std::wstring RowFullPath(int row);
// The file list's double click, right click and row texts; true when handled.
bool OnFileListNotify(const NMHDR* nm);
// The file menu at a point in list client coordinates.
void ShowContextMenu(int x, int y, int item);
// The file menu: its entries, and what choosing one does to a file.
HMENU BuildFileMenu();
void RunFileMenuCommand(int64_t file_id, int cmd);
HMENU BuildCourseMenu();
