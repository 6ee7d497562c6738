// The library store: the schema, settings and the records of every subsystem.
// The UI thread's connection may be shared with the worker for reads (SQLite's
// serialized mode orders the calls); every writer on the worker opens its own
// (WorkerDb), so no transaction of one thread takes in the statements of the
// other. Triggers keep the full-text index in step with the documents, remove
// a course's records with it and refuse records whose course is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "store/tt_rows.h"

struct sqlite3;
class Stmt;
namespace query {
struct Query;
}

// The expected number of assignments is bounded on every write and read: a
// larger figure is no real course, and the views count up to it.
constexpr int kMaxHwCount = 99;
int bounded_hw_count(int64_t n);

// A body's length as ranking weighs it: its characters, counted as the
// short-term index counts them (a byte that starts no whole UTF-8 character is
// one), so that the index's record of the length gives the same number.
int64_t body_chars(std::string_view body);

struct Course {
    int64_t id = 0;
    std::string name;
    std::string term;
    std::string teacher;
    std::string end_date;
    std::string status;
    std::string root_path;
    std::string note;
    std::string created_at;
    int hw_count = 0;
};

struct FileRow {
    int64_t id = 0;
    int64_t course_id = 0;
    std::string rel_path;
    std::string name;
    std::string ext;
    std::string category;
    std::string status;
    std::string tags;
    std::string sha256;
    int64_t size = 0;
    int64_t mtime = 0;
    int indexed = 0;
    std::string index_note;
};

// What a scan compares with the folder.
struct FileStamp {
    int64_t id = 0;
    std::string rel_path;
    int64_t size = 0;
    int64_t mtime = 0;
};

struct Assignment {
    int64_t id = 0;
    int64_t course_id = 0;
    int seq = 0;
    std::string title;
    std::string due_date;
    std::string status;
    std::string note;
    int64_t linked_file_id = 0;
};

struct DuplicateGroup {
    std::string sha256;
    uint64_t size = 0;
    std::vector<FileRow> files;
};


// The text of the last failure. Both threads may write it; a reader always
// gets a whole message, never one torn by a concurrent write.
class ErrorText {
public:
    ErrorText() = default;
    ErrorText(const ErrorText&) = delete;
    ErrorText& operator=(const ErrorText&) = delete;
    ErrorText& operator=(const std::string& s);
    std::string str() const;
    operator std::string() const { return str(); }
    bool empty() const { return str().empty(); }

private:
    mutable std::mutex mu_;
    std::string text_;
};

inline std::string operator+(const std::string& a, const ErrorText& b) { return a + b.str(); }
inline std::string operator+(const char* a, const ErrorText& b) { return std::string(a) + b.str(); }

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* db = nullptr;
    ErrorText err;

    bool open(const std::wstring& path);
    // The file this connection opened; empty for a temporary or in-memory database.
    std::wstring file_path() const;
    void close();
    bool exec(const std::string& sql);
    // err = "op: reason"; a lock held too long by another connection (kBusyText)
    // and a full disk read in Chinese rather than SQLite's English.
    void set_err(const char* op);
    // Runs a write statement; false with set_err(op) unless it completes.
    bool step_done(Stmt& s, const char* op);

    std::string get_setting(const std::string& key, const std::string& def);
    bool set_setting(const std::string& key, const std::string& value);

    // Courses and files.
    bool add_course(Course& c);
    bool update_course(const Course& c);
    Course get_course(int64_t id);
    std::vector<Course> list_courses();
    bool delete_course(int64_t id);
    bool upsert_file(FileRow& f);
    // Several records in one transaction through one statement, each row's id
    // set as upsert_file sets it. errors[i] is empty when row i was written,
    // else the reason. When any row fails the group is rolled back and each
    // row written alone, so one bad row costs only itself.
    void upsert_files(std::vector<FileRow>& rows, std::vector<std::string>& errors);
    FileRow get_file(int64_t id);
    // The records of the files of `ids`, through one statement, in no set
    // order; ids with no file are left out.
    std::vector<FileRow> get_files(const std::vector<int64_t>& ids);
    bool set_file_meta(int64_t id, const std::string& category, const std::string& status,
                       const std::string& tags);
    bool set_file_indexed(int64_t id, bool indexed, const std::string& note);
    bool delete_file(int64_t id);
    // The same for several records, in one transaction (each alone when that
    // fails); returns how many were removed.
    size_t delete_files(const std::vector<int64_t>& ids);
    std::vector<FileRow> list_files(int64_t course_id, const std::string& category);
    // The stamps of the course's records, in no order.
    std::vector<FileStamp> list_file_stamps(int64_t course_id);
    void stats(int64_t& courses, int64_t& files, int64_t& indexed, uint64_t& total_size);
    int index_stat(int64_t course_id, int& total, int& indexed);

    // Assignments and duplicates (db_assignments.cpp).
    bool add_assignment(Assignment& a);
    bool update_assignment(const Assignment& a);
    std::vector<Assignment> list_assignments(int64_t course_id);
    std::vector<DuplicateGroup> find_duplicates(int64_t course_id);

    // Document store and full-text index (db_search.cpp).
    bool index_doc(int64_t file_id, const std::string& name, const std::string& body);
    bool unindex_doc(int64_t file_id);
    std::string get_doc_body(int64_t file_id);

    // What a search learns of one candidate. Where the indexes answer the
    // query exactly (counted), the body is not read: the documents are those
    // holding every clause and no excluded term in the body or the stored
    // name, and body_counts gives each positive term's occurrences in the body
    // (in Query::terms order; 1 or 0 for a term of one or two characters,
    // whether the body holds it); the caller still weighs the file's own name.
    // Otherwise `body` is the text to check (empty for a file found by its
    // name alone). Of the file's record only what ranking reads is given;
    // get_files reads the whole records of the hits kept.
    struct Candidate {
        int64_t id = 0;
        std::string_view name;
        int64_t mtime = 0;
        bool counted = false;
        std::string_view body;
        int64_t body_chars = 0;  // body_chars() of the body
        std::vector<int> body_counts;
    };
    // Recognised text kept by the content digest of its file (db_docs.cpp):
    // false when none is kept for it.
    struct OcrText {
        bool ok = false;
        std::string text;
        std::string note;
    };
    bool get_ocr_text(const std::string& sha256, OcrText& out);
    bool put_ocr_text(const std::string& sha256, const OcrText& t);

    // Search candidates (db_search.cpp): every file that may satisfy each
    // clause of the query, found through the indexes, never by reading every
    // body. fn gets what is known of the file and its text, valid during the
    // call, and returns false to stop. course_id <= 0: all courses; empty
    // ext: every extension.
    using CandidateFn = std::function<bool(const Candidate&)>;
    bool each_candidate(const query::Query& q, int64_t course_id, const std::string& ext,
                        const CandidateFn& fn);
    // The stored texts of the files in place; files without one are left out.
    // Each is given first as its first `prefix` bytes (the cut may split a
    // character; `whole` says whether that is all of it), read without the
    // rest of its pages, then, unless `fn` returns true, in full.
    // False when the statement fails.
    using DocBodyFn = std::function<bool(int64_t id, std::string_view body, bool whole)>;
    bool each_doc_body(const std::vector<int64_t>& ids, size_t prefix, const DocBodyFn& fn);
    // Documents stored before the short-term index existed and not yet in it;
    // until they are, short terms are looked for in their text directly.
    int64_t short_index_pending();
    // Adds them in small groups, checking cancel between groups; progress(done,
    // total). False when stopped or a write fails (err says why).
    bool fill_short_index(const std::atomic<bool>& cancel, const std::function<void(int, int)>& progress);

    // Timetable (db_timetable.cpp).
    bool tt_ensure_tables();
    bool tt_save_slots(const std::vector<tt::TimeSlot>& slots);
    bool tt_replace_entries(const std::vector<tt::Entry>& entries);
    bool tt_clear_entries();
    bool tt_save_term(const tt::TermInfo& term);
    tt::TermInfo tt_term();
    std::vector<tt::TimeSlot> tt_list_slots();
    std::vector<tt::Entry> tt_list_entries();
};

// How long a connection waits for another one's write lock before giving up.
constexpr int kBusyTimeoutMs = 5000;
extern const char* const kBusyText;

// A connection of the worker's own to the file of `shared`, so that its writes
// and transactions never mix with the UI thread's statements on `shared`;
// every connection of the worker, the index writer's too, is opened this way,
// with Database::open's pragmas and busy timeout. A database without a file
// (in memory) is used through `shared` itself.
class WorkerDb {
public:
    explicit WorkerDb(Database& shared);
    WorkerDb(const WorkerDb&) = delete;
    WorkerDb& operator=(const WorkerDb&) = delete;
    Database& get() { return *db_; }
    // Whether the connection is the worker's own rather than `shared`.
    bool separate() const { return db_ == &own_; }

private:
    Database own_;
    Database* db_;
};

std::wstring default_app_dir();
std::wstring default_db_path();
