// Page 0, today's agenda: the calendar state and the selected date that the
// header names, and the painting and clicks of the page.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "shell/tt_geometry.h"

extern int g_homeYear, g_homeMon, g_homeDay;

// Sets the calendar to today's month when it has not been set.
void HomeInitCalendar();
// The selected date as "%04d-%02d-%02d" (today when no day is selected).
std::wstring HomeSelDate();
// Teaching week of a date, at least 1.
int HomeWeekOf(const std::wstring& date);
// The three agenda cards of a date; returns the number with a class.
int HomeFillCards(std::vector<HomeCardText>& cards, const std::wstring& date);

void PaintHome(HDC dc, int w, int h);
void HomeClick(int x, int y);
