// Page 1's two lists: the owner-drawn course list on the left and the file
// list on the right, which also shows search results.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/ui.h"
#include "store/db.h"

extern std::vector<Course> g_courses;
extern std::vector<ui::CourseItem> g_courseItems;
extern int g_selCourse;
extern int g_hotCourse;
extern std::vector<FileRow> g_viewFiles;
extern std::vector<SearchHit> g_viewHits;
extern bool g_searchMode;
extern int g_hotRow;
extern std::wstring g_colNames[7];

void RefreshCourseList();
void ShowCurrentCourseFiles();
LRESULT CALLBACK CourseListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);
LRESULT CALLBACK FileListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);
void DrawCourseRow(const DRAWITEMSTRUCT* dis);
void DrawFileRow(const DRAWITEMSTRUCT* dis);
void AdjustColumns();
