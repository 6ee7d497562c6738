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
// overwrites a file.
ImportCounts import_files(Database& db, const std::vector<std::wstring>& files,
                          const Course& course, const std::atomic<bool>& stop, const LogFn& log,
                          const ProgressFn& progress);
