// The timetable view of page 2: a self-drawn child window that shows one
// teaching week (or one day of it) and reports clicks to its parent as
// WM_APP + 20.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "store/db.h"
#include "store/tt_rows.h"

namespace ttwin {

bool register_class(HINSTANCE inst);
HWND create(HWND parent, int id);
// Reloads periods, entries and term, storing the default periods when none
// exist, and returns to the current week and today.
void refresh_from(Database& db);

void set_day_view(bool on);
bool day_view();
void goto_week(int week);
void bump_week(int delta);
void goto_this_week();
int current_week();
void set_day(int day);
int current_day();
void selected_cell(int& day, int& period);
void set_highlight(const std::wstring& name);
bool has_schedule();
int entry_count();
int slot_count_pub();
std::vector<tt::TimeSlot> slots();
std::wstring week_label();

}  // namespace ttwin
