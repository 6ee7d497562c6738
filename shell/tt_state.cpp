/*
 * Holds the loaded timetable entries, periods and term for the UI thread. TtRefresh reloads all
 * three from g_db, updates the view, then refreshes the course list, the stats and the window.
 */
#include "shell/tt_state.h"

#include "shell/lists.h"
#include "shell/main.h"
#include "shell/ttwin.h"

std::vector<tt::Entry> g_ttEntries;
std::vector<tt::TimeSlot> g_ttSlots;
tt::TermInfo g_term;

void TtRefresh() {
    g_ttEntries = g_db.tt_list_entries();
    g_ttSlots = g_db.tt_list_slots();
    g_term = g_db.tt_term();
    ttwin::refresh_from(g_db);
    // The view stores the default periods when none exist yet.
    if (g_ttSlots.empty()) g_ttSlots = ttwin::slots();
    if (g_courseList) RefreshCourseList();
    UpdateStatusStats();
    if (g_hwnd) InvalidateRect(g_hwnd, nullptr, FALSE);
}

