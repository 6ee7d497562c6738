// Placing the pills and the controls of the current page, and painting the
// header, the list rims and the progress strip.
#pragma once

#include <windows.h>

#include <string>

void LayoutUI(int w, int h);
int HeaderH(int w, int h);
// One line of text whose baseline is at y, cut with "…" to maxw when maxw > 0.
void TextAt(HDC dc, const std::wstring& text, int x, int y, HFONT font, COLORREF color, int maxw);
void Chevron(HDC dc, const RECT& r, bool left, COLORREF color);

// The main window's client area, painted into dc (WM_PAINT and WM_PRINTCLIENT).
void PaintMain(HDC dc, int w, int h);
