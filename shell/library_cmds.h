// The course library's commands of the main window: importing files by
// dialog, by folder and by dropping them on the window.
#pragma once

#include <string>
#include <vector>

void StartImport(const std::vector<std::wstring>& files);
void DoImportFiles();
void DoImportDir();
