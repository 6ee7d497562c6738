// Fills the full-text index with the text of a course's unindexed files.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "store/db.h"
#include "text/text_common.h"

using IndexProgressFn = std::function<void(const std::string& name, int done, int total)>;

// Extracts and stores the text of every file of the course that is not yet
// indexed and has an indexable extension; each outcome is recorded in the
// file's indexed/index_note. Checks `cancel` before each file. Returns the
// number of files indexed.
int build_index(Database& db, const Course& course, const std::atomic<bool>& cancel,
                const IndexProgressFn& progress);

// The text the index stores for one file: extract_text bounded to 2 MiB, with
// the note "无可提取正文" when a reader gives no text and no reason.
ExtractResult index_text(const std::wstring& path, const std::string& ext);

// Log lines of the indexing task: progress for the first, every tenth and
// the last file, and the summary.
bool index_progress_logged(int done, int total);
std::string index_progress_line(int done, int total, const std::string& name);
std::string index_done_line(int indexed);
