// Fills the full-text index with the text of a course's unindexed files.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/db.h"
#include "text/text_common.h"

using IndexProgressFn = std::function<void(const std::string& name, int done, int total)>;
// Before the recogniser reads page `page` of the `pages` of the file `name`.
using OcrPageFn = std::function<void(const std::string& name, int page, int pages)>;

// Extracts and stores the text of every file of the course that is not yet
// indexed and has an indexable extension; each outcome is recorded in the
// file's indexed/index_note. Checks `cancel` before each file and inside the
// readers of packages; every file handled before a stop is stored when it
// returns, the file stopped midway is left as it was. Returns the number of
// files indexed.
// Ordinary text comes first, for every file; then, unless the setting
// kOcrSetting turns it off, the recogniser reads the scans and pictures among
// them one page at a time, on this thread lowered in priority, reporting
// each page to `ocr_page` and each finished file to `progress`. Until it
// has read one, a scan keeps the note of its ordinary reading, which is
// also what a stop during recognition leaves.
// A database from before the short-term index first adds its documents to it,
// reported as progress of the step kShortIndexStep.
int build_index(Database& db, const Course& course, const std::atomic<bool>& cancel,
                const IndexProgressFn& progress, const OcrPageFn& ocr_page = {});

inline constexpr const char* kShortIndexStep = "升级检索索引（一次性）";

// One file's outcome waiting to be stored: its text, or why it has none.
struct IndexItem {
    int64_t file_id = 0;
    std::string name;
    ExtractResult result;
};

// Stores index outcomes in groups, because FTS5 merges far fewer segments when
// many documents share a transaction. It writes on a connection of its own to
// the same file, so its transaction never takes in the statements the UI thread
// runs on the shared connection meanwhile (nor their ROLLBACK); without one it
// writes file by file on the shared connection. A group whose writes do not all
// succeed is rolled back and written again file by file, so every file ends
// exactly as it would have alone.
class IndexWriter {
public:
    explicit IndexWriter(Database& shared);
    IndexWriter(const IndexWriter&) = delete;
    IndexWriter& operator=(const IndexWriter&) = delete;

    // Queues one outcome; stores the group once it is large or old enough to
    // hold the write lock no longer than a fraction of a second.
    void add(IndexItem item);
    // Stores what is queued.
    void flush();
    // Files indexed so far by stored groups.
    int indexed() const { return indexed_; }

private:
    bool grouped() const { return conn_.separate(); }

    WorkerDb conn_;
    Database* db_;
    std::vector<IndexItem> queue_;
    size_t queued_bytes_ = 0;
    std::chrono::steady_clock::time_point first_queued_;
    int indexed_ = 0;
};

// The most text the index stores of one document. A 1,000-page textbook gives
// 2–5 MB of text; 32 MiB holds several of them whole, while one document's
// text, its copy bound into SQLite and its index entries still fit a small
// machine's memory (the readers stop near 64 MiB anyway).
inline constexpr uint64_t kMaxIndexedText = 32u << 20;

// The note kept with a document whose text was cut at kMaxIndexedText.
std::string cut_note();

// The text the index stores for one file: extract_text bounded to
// kMaxIndexedText (with cut_note() when cut), with the note "无可提取正文"
// when a reader gives no text and no reason.
ExtractResult index_text(const std::wstring& path, const std::string& ext,
                         const std::atomic<bool>* cancel = nullptr);

// Log lines of the indexing task: progress for the first, every tenth and
// the last file, and the summary.
bool index_progress_logged(int done, int total);
std::string index_progress_line(int done, int total, const std::string& name);
std::string index_done_line(int indexed);
