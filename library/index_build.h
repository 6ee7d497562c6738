// Fills the full-text index with the text of a course's unindexed files.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "store/db.h"

using IndexProgressFn = std::function<void(const std::string& name, int done, int total)>;

// Extracts and stores the text of every file of the course that is not yet
// indexed and has an indexable extension; each outcome is recorded in the
// file's indexed/index_note. Checks `cancel` before each file. Returns the
// number of files indexed.
int build_index(Database& db, const Course& course, const std::atomic<bool>& cancel,
                const IndexProgressFn& progress);
