// The timetable view of page 2: a self-drawn child window that shows one
// teaching week and reports clicks to its parent as WM_APP + 20.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "store/db.h"

namespace ttwin {

bool register_class(HINSTANCE inst);
HWND create(HWND parent, int id);
void refresh_from(Database& db);

void set_day_view(bool on);
bool day_view();
void goto_week(int week);
void bump_week(int delta);
void goto_this_week();
int current_week();
void selected_cell(int& day, int& period);
std::wstring week_label();

}  // namespace ttwin
