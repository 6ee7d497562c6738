// The course library's commands of the main window: importing files (by
// dialog, by folder, by dropping them on the window), the assignment,
// reminder and duplicate reports, and archiving or exporting a course.
#pragma once

#include <string>
#include <vector>

void StartImport(const std::vector<std::wstring>& files);
void DoImportFiles();
void DoImportDir();

void DoAssignments();
void DoReminders();
void DoDuplicates();

struct ArchiveResult;

void StartArchive();
// The finished archive: the question whether to show the ZIP in its folder,
// asked once no form or box is open.
void ShowArchiveResult(const ArchiveResult& r);
void DoExport();
