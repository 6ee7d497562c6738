// Everything modal: message boxes, the run-time built form window, the text
// viewer, the file and folder pickers, and opening files in the shell.
// While any of them is open g_modal is set and the main window is disabled.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct Course;

struct FormField {
    std::wstring label;
    std::wstring value;
    bool multiline = false;
    bool browse = false;
    std::vector<std::wstring> options;
    // Shown for reading (a hint or a note), never changed by the user.
    bool read_only = false;
    // Not empty: the row is a check box with this caption, its value "1"
    // when ticked, else "0".
    std::wstring check{};
};

void BeginModal();
// Ends the modal state; what ShowWhenFree held back runs afterwards, from
// the message loop.
void EndModal();
// Runs `show` now when nothing modal is open, else once the modal closes:
// a result that arrives while a form is open is not lost.
void ShowWhenFree(std::function<void()> show);

void Msg(HWND parent, const std::wstring& text, const std::wstring& caption);
bool MsgYN(HWND parent, const std::wstring& text, const std::wstring& caption, UINT icon);
// A message box of the main window between BeginModal and EndModal; skipped
// while another modal is open.
void MsgBoxModal(const std::wstring& text, const std::wstring& caption, UINT flags);
// A copy of the selected course, or none after the warning that one must be
// selected; a copy, because a modal loop or a refresh may replace g_courses.
std::optional<Course> RequireCourse(const wchar_t* warning = L"请先选择一门课程。");

// A modal form of one row per field; width_96 is its client width at 96 DPI.
bool ShowForm(HWND parent, const std::wstring& title, std::vector<FormField>& fields, int width_96);
LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void ShowTextDialog(HWND parent, const std::wstring& title, const std::wstring& text);

// The filter is the file dialog's list of "name\0patterns\0" pairs ending in
// an empty one; by default every supported document.
std::vector<std::wstring> pick_files(HWND parent, const std::wstring& title, const wchar_t* filter = nullptr);
std::vector<std::wstring> PickFilesModal(const std::wstring& title, const wchar_t* filter = nullptr);
std::wstring pick_folder(HWND parent, const std::wstring& title);

void shell_open(const std::wstring& path);
void shell_reveal(const std::wstring& path);

// The multi-select buffer of the file dialog: one full path, or a folder
// followed by names, each string ended by NUL.
std::vector<std::wstring> split_picked_files(const wchar_t* buf, size_t len);
