// The preview under the search hits: the stored text around each hit of the
// selected result with the terms marked, stepped through with the two
// buttons or F3 / Shift+F3, its page when known, and the note of a text that
// was cut. The text is read on the search thread; the pane only draws.
#pragma once

#include <windows.h>

#include <string>

#include "library/preview.h"
#include "shell/geometry.h"

extern HWND g_previewPane, g_btnPrevHit, g_btnNextHit;

void CreatePreview(HWND main);
// True when the files page shows hits, so the pane takes the list's lower part.
bool PreviewShown();
void LayoutPreview(const PreviewSplit& p, bool shown);
// The list's rows or mode changed: the pane follows the selected hit.
void PreviewFollowSelection();
// The search thread's answer; dropped when the selection has moved on.
void ShowPreview(Preview p);
// The next (1) or previous (-1) hit; false when there is none to go to.
bool StepPreview(int delta);
// Which hit the pane shows (0-based) and how many it holds; -1 while none.
int PreviewHitIndex();
int PreviewHitCount();
// The pane's header line and the note of the shown result's stored text.
std::wstring PreviewInfo();
std::wstring PreviewNote();
