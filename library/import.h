// File import: copies files into the course's category folders under a free
// name (files already inside the course stay where they are) and records them.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "library/callbacks.h"
#include "store/db.h"

struct ImportCounts {
    int ok = 0;
    int failed = 0;
};

// Dropped or chosen paths: every folder replaced by the files under it (32
// levels), every other path kept as it is.
std::vector<std::wstring> expand_import_paths(const std::vector<std::wstring>& paths);

// Imports files (full paths of files) into course. Reads the stop flag before
// each file, reports percentages and ends with the summary log line. Never
// overwrites a file. The course is named in the setting kImportsUnderWay from
// before the first copy until the last record is written.
ImportCounts import_files(Database& db, const std::vector<std::wstring>& files,
                          const Course& course, const std::atomic<bool>& stop, const LogFn& log,
                          const ProgressFn& progress);

// The setting that names, separated by commas, the courses whose imports have
// not finished: a process killed in an import leaves its course there.
inline constexpr const char* kImportsUnderWay = "imports_under_way";

// At a start: records the files that imports killed before their records
// were written had copied, by a scan of each course kImportsUnderWay names,
// then clears it. Logs a line a course; returns the files added.
int recover_imports(Database& db, const LogFn& log);
