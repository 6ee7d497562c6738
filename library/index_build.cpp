#include "library/index_build.h"

#include <utility>
#include <vector>

#include "core/file_kinds.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/utf.h"
#include "library/ocr_stage.h"
#include "text/extract.h"
#include "text/ocr.h"

namespace {


// A group is stored at whichever limit comes first. At about 3 MB/s of trigram
// tokenizing, 3 MiB holds the write lock for about a second, so a write from
// the UI thread waits that long at most (its busy timeout is 5 s), and a stop
// request waits no longer for the last group. Small files no longer cut the
// groups short: every commit makes FTS5 write and later merge one more segment.
constexpr size_t kGroupFiles = 1024;
constexpr size_t kGroupBytes = 3 << 20;
constexpr std::chrono::seconds kGroupAge{1};

// The writer's own page cache: the b-trees of docs and of the index segments
// it merges stay in memory across groups (SQLite's default is 2 MiB).
constexpr const char* kWriterCache = "PRAGMA cache_size=-32768;";

// One file's outcome written on its own, each write's failure handled as a
// lone file's; true when the file was indexed.
bool write_one(Database& db, const IndexItem& it) {
    if (!it.result.ok) {
        db.set_file_indexed(it.file_id, false, it.result.note);
        return false;
    }
    if (db.index_doc(it.file_id, it.name, it.result.text)) {
        db.set_file_indexed(it.file_id, true, it.result.note);
        return true;
    }
    db.set_file_indexed(it.file_id, false, "索引写入失败：" + db.err);
    return false;
}

// Every outcome in one transaction; false, with nothing stored, when any
// write fails, so that the group can be written again file by file.
bool write_group(Database& db, const std::vector<IndexItem>& items, int& indexed) {
    if (!db.exec("BEGIN IMMEDIATE;")) return false;
    int n = 0;
    for (const IndexItem& it : items) {
        bool ok = it.result.ok ? db.index_doc(it.file_id, it.name, it.result.text) &&
                                     db.set_file_indexed(it.file_id, true, it.result.note)
                               : db.set_file_indexed(it.file_id, false, it.result.note);
        if (!ok) {
            db.exec("ROLLBACK;");
            return false;
        }
        if (it.result.ok) ++n;
    }
    if (!db.exec("COMMIT;")) {
        db.exec("ROLLBACK;");
        return false;
    }
    indexed += n;
    return true;
}

}  // namespace

IndexWriter::IndexWriter(Database& shared) : conn_(shared), db_(&conn_.get()) {
    if (conn_.separate()) db_->exec(kWriterCache);
}

void IndexWriter::add(IndexItem item) {
    if (queue_.empty()) first_queued_ = std::chrono::steady_clock::now();
    queued_bytes_ += item.result.text.size();
    queue_.push_back(std::move(item));
    if (!grouped() || queue_.size() >= kGroupFiles || queued_bytes_ >= kGroupBytes ||
        std::chrono::steady_clock::now() - first_queued_ >= kGroupAge)
        flush();
}

void IndexWriter::flush() {
    if (queue_.empty()) return;
    if (queue_.size() == 1 || !write_group(*db_, queue_, indexed_))
        for (const IndexItem& it : queue_)
            if (write_one(*db_, it)) ++indexed_;
    queue_.clear();
    queued_bytes_ = 0;
}

int build_index(Database& db, const Course& course, const std::atomic<bool>& cancel,
                const IndexProgressFn& progress, const OcrPageFn& ocr_page) {
    // A database from before the short-term index gets it here, once, on the
    // worker's own connection, stoppable like the rest of the task.
    if (db.short_index_pending() > 0) {
        WorkerDb worker(db);
        const bool filled = worker.get().fill_short_index(cancel, [&](int done, int total) {
            if (progress) progress(kShortIndexStep, done, total);
        });
        if (!filled) return 0;
    }
    std::vector<FileRow> todo;
    // A file refused for its type keeps its note until it changes (a scan or
    // import clears the note), so it is not tried again on every run.
    for (FileRow& f : db.list_files(course.id, ""))
        if (f.indexed == 0 && is_indexable_ext(f.ext) && f.index_note.rfind(kUnsupportedNote, 0) != 0)
            todo.push_back(std::move(f));
    const int total = static_cast<int>(todo.size());
    const std::wstring folder = u16(course.root_path);
    const bool ocr = ocr_enabled(db);
    IndexWriter writer(db);
    std::vector<const FileRow*> scans;
    int done = 0;
    for (const FileRow& f : todo) {
        if (cancel.load()) break;
        ExtractResult text = index_text(path_join(folder, u16(f.rel_path)), f.ext, &cancel);
        if (cancel.load()) break;
        // A scan keeps its ordinary note until the recogniser has read it,
        // so a stop leaves it as a later run will find it.
        const bool later = ocr && needs_ocr(f.ext, text);
        writer.add({f.id, f.name, std::move(text)});
        if (later) {
            scans.push_back(&f);
            continue;
        }
        ++done;
        if (progress) progress(f.name, done, total);
    }
    writer.flush();
    if (scans.empty() || cancel.load()) return writer.indexed();

    // Pages take seconds each: the window and the user's other programs come first.
    os::lower_thread_priority();
    WorkerDb cache(db);
    for (const FileRow* f : scans) {
        if (cancel.load()) break;
        Work work(&cancel, kExtractWork);
        ExtractResult text = recognised_text(path_join(folder, u16(f->rel_path)), &cache.get(), work,
                                             [&](int page, int pages) {
                                                 if (ocr_page) ocr_page(f->name, page, pages);
                                             });
        if (cancel.load() || text.note == kExtractStopped) break;
        ++done;
        writer.add({f->id, f->name, std::move(text)});
        if (progress) progress(f->name, done, total);
    }
    writer.flush();
    return writer.indexed();
}

ExtractResult index_text(const std::wstring& path, const std::string& ext, const std::atomic<bool>* cancel) {
    ExtractResult r = extract_text(path, ext, kMaxIndexedText, cancel);
    if (r.ok && !r.text.empty()) {
        if (r.cut) r.note = cut_note();
        return r;
    }
    r.ok = false;
    if (r.note.empty()) r.note = "无可提取正文";
    return r;
}

std::string cut_note() { return "正文过长，仅索引前 " + std::to_string(kMaxIndexedText >> 20) + " MB"; }

bool index_progress_logged(int done, int total) { return done == 1 || done == total || done % 10 == 0; }

std::string index_progress_line(int done, int total, const std::string& name) {
    return "索引 (" + std::to_string(done) + "/" + std::to_string(total) + ")：" + name;
}

std::string index_done_line(int indexed) { return "全文索引完成，成功索引 " + std::to_string(indexed) + " 个文件"; }
