// The search above the file list: the edit's keys and the search itself,
// which turns the file list into a list of hits until the next reset.
#pragma once

#include <windows.h>
#include <commctrl.h>

LRESULT CALLBACK SearchEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data);
// Runs the search of the edit's text with the scope and type of the two
// drop-downs; an empty text shows the current course's files instead.
void DoSearch();
