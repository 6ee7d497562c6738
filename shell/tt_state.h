// The UI's copy of the stored timetable, reloaded by TtRefresh after start-up
// and after every change.
#pragma once

#include <string>
#include <vector>

#include "store/tt_rows.h"

extern std::vector<tt::Entry> g_ttEntries;
extern std::vector<tt::TimeSlot> g_ttSlots;
extern tt::TermInfo g_term;

void TtRefresh();
