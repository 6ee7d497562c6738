/*
 * Implements the library store on SQLite. open runs the schema script on every start, then brings
 * an older file up to kSchemaVersion inside one immediate transaction. Each record method prepares
 * its own Stmt, binds, steps and, on failure, leaves an "op: reason" text in err through set_err,
 * which maps busy, full-disk and I/O codes to plain messages. The row readers depend on
 * kCourseCols and kFileCols listing columns in the order they index them. Batch writes go through
 * write_rows, which tries one transaction and falls back to writing row by row.
 */
#include "store/db.h"

#include <sqlite3.h>

#include "core/app.h"
#include "core/dates.h"
#include "core/files.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/utf.h"
#include "store/rows.h"
#include "store/stmt.h"

namespace {

const char* const kSchema = R"(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA foreign_keys = ON;
PRAGMA mmap_size = 268435456;

CREATE TABLE IF NOT EXISTS settings (
    k TEXT PRIMARY KEY,
    v TEXT
);

CREATE TABLE IF NOT EXISTS courses (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    name       TEXT NOT NULL,
    term       TEXT DEFAULT '',
    teacher    TEXT DEFAULT '',
    end_date   TEXT DEFAULT '',
    status     TEXT DEFAULT '进行中',
    root_path  TEXT NOT NULL,
    note       TEXT DEFAULT '',
    created_at TEXT DEFAULT '',
    hw_count   INTEGER DEFAULT 0
);

CREATE TABLE IF NOT EXISTS files (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    course_id   INTEGER NOT NULL,
    rel_path    TEXT NOT NULL,
    name        TEXT DEFAULT '',
    ext         TEXT DEFAULT '',
    category    TEXT DEFAULT '未分类',
    status      TEXT DEFAULT '',
    tags        TEXT DEFAULT '',
    sha256      TEXT DEFAULT '',
    size        INTEGER DEFAULT 0,
    mtime       INTEGER DEFAULT 0,
    indexed     INTEGER DEFAULT 0,
    index_note  TEXT DEFAULT ''
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_files_uniq ON files(course_id, rel_path);
CREATE INDEX IF NOT EXISTS idx_files_cat ON files(course_id, category);
CREATE INDEX IF NOT EXISTS idx_files_sha ON files(sha256);
CREATE INDEX IF NOT EXISTS idx_files_unindexed ON files(course_id) WHERE indexed=0;

CREATE TABLE IF NOT EXISTS docs (
    file_id INTEGER PRIMARY KEY,
    name    TEXT DEFAULT '',
    body    TEXT DEFAULT ''
);

CREATE VIRTUAL TABLE IF NOT EXISTS fts USING fts5(
    name,
    body,
    content='docs',
    content_rowid='file_id',
    tokenize='trigram'
);

-- Which documents hold each character and each pair of adjacent characters
-- (qf_short, db_search.cpp): a term of one or two characters needs no more,
-- and without positions the table stays a fraction of the trigram index.
CREATE VIRTUAL TABLE IF NOT EXISTS fts_short USING fts5(
    name,
    body,
    content='docs',
    content_rowid='file_id',
    tokenize='qf_short',
    detail=none
);
-- Documents stored before fts_short existed, until they are added to it.
CREATE TABLE IF NOT EXISTS short_pending (
    file_id INTEGER PRIMARY KEY
);

-- Text recognised in scans and pictures, by the SHA-256 of the file's bytes:
-- an unchanged file is not recognised again, in whichever course it lies.
-- Created by this script in an older database too, where it starts empty.
CREATE TABLE IF NOT EXISTS ocr_cache (
    sha256 TEXT PRIMARY KEY,
    ok     INTEGER DEFAULT 0,
    text   TEXT DEFAULT '',
    note   TEXT DEFAULT ''
);

CREATE TABLE IF NOT EXISTS assignments (
    id             INTEGER PRIMARY KEY AUTOINCREMENT,
    course_id      INTEGER NOT NULL,
    seq            INTEGER DEFAULT 0,
    title          TEXT DEFAULT '',
    due_date       TEXT DEFAULT '',
    status         TEXT DEFAULT '未开始',
    note           TEXT DEFAULT '',
    linked_file_id INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_asg_course ON assignments(course_id, seq);

CREATE TABLE IF NOT EXISTS tt_slots (
    slot  INTEGER PRIMARY KEY,
    name  TEXT DEFAULT '',
    start TEXT DEFAULT '',
    end   TEXT DEFAULT ''
);

CREATE TABLE IF NOT EXISTS tt_entries (
    id        INTEGER PRIMARY KEY AUTOINCREMENT,
    day       INTEGER DEFAULT 0,
    slot      INTEGER DEFAULT 0,
    name      TEXT DEFAULT '',
    teacher   TEXT DEFAULT '',
    place     TEXT DEFAULT '',
    weeks     TEXT DEFAULT '',
    week_bits INTEGER DEFAULT 0,
    note      TEXT DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_tt_day ON tt_entries(day, slot);

CREATE TRIGGER IF NOT EXISTS docs_ai AFTER INSERT ON docs BEGIN
    INSERT INTO fts(rowid,name,body) VALUES(NEW.file_id,NEW.name,NEW.body);
END;
CREATE TRIGGER IF NOT EXISTS docs_ad AFTER DELETE ON docs BEGIN
    INSERT INTO fts(fts,rowid,name,body) VALUES('delete',OLD.file_id,OLD.name,OLD.body);
END;
CREATE TRIGGER IF NOT EXISTS docs_au AFTER UPDATE ON docs BEGIN
    INSERT INTO fts(fts,rowid,name,body) VALUES('delete',OLD.file_id,OLD.name,OLD.body);
    INSERT INTO fts(rowid,name,body) VALUES(NEW.file_id,NEW.name,NEW.body);
END;
CREATE TRIGGER IF NOT EXISTS docs_short_ai AFTER INSERT ON docs BEGIN
    INSERT INTO fts_short(rowid,name,body) VALUES(NEW.file_id,NEW.name,NEW.body);
END;
CREATE TRIGGER IF NOT EXISTS docs_short_ad AFTER DELETE ON docs BEGIN
    INSERT INTO fts_short(fts_short,rowid,name,body) SELECT 'delete',OLD.file_id,OLD.name,OLD.body
        WHERE NOT EXISTS (SELECT 1 FROM short_pending WHERE file_id=OLD.file_id);
    DELETE FROM short_pending WHERE file_id=OLD.file_id;
END;
CREATE TRIGGER IF NOT EXISTS docs_short_au AFTER UPDATE ON docs BEGIN
    INSERT INTO fts_short(fts_short,rowid,name,body) SELECT 'delete',OLD.file_id,OLD.name,OLD.body
        WHERE NOT EXISTS (SELECT 1 FROM short_pending WHERE file_id=OLD.file_id);
    DELETE FROM short_pending WHERE file_id=OLD.file_id;
    INSERT INTO fts_short(rowid,name,body) VALUES(NEW.file_id,NEW.name,NEW.body);
END;
CREATE TRIGGER IF NOT EXISTS files_ad AFTER DELETE ON files BEGIN
    DELETE FROM docs WHERE file_id=OLD.id;
END;
CREATE TRIGGER IF NOT EXISTS courses_ad AFTER DELETE ON courses BEGIN
    DELETE FROM files WHERE course_id=OLD.id;
    DELETE FROM assignments WHERE course_id=OLD.id;
END;

CREATE TRIGGER IF NOT EXISTS files_course_guard BEFORE INSERT ON files
WHEN NOT EXISTS (SELECT 1 FROM courses WHERE id=NEW.course_id) BEGIN
    SELECT RAISE(ABORT, '课程已被删除，文件记录未写入');
END;
CREATE TRIGGER IF NOT EXISTS assignments_course_guard BEFORE INSERT ON assignments
WHEN NOT EXISTS (SELECT 1 FROM courses WHERE id=NEW.course_id) BEGIN
    SELECT RAISE(ABORT, '课程已被删除，作业记录未写入');
END;
CREATE TRIGGER IF NOT EXISTS docs_file_guard BEFORE INSERT ON docs
WHEN NOT EXISTS (SELECT 1 FROM files WHERE id=NEW.file_id) BEGIN
    SELECT RAISE(ABORT, '文件记录已被删除，正文未写入');
END;
)";

// A database from before the short-term index: every document waits to be
// added to it (fill_short_index, with progress and a stop, on the indexing
// task), and the delete triggers leave waiting documents out of it.
const char* const kShortUpgrade = R"(
INSERT INTO fts_short(fts_short) VALUES('delete-all');
INSERT OR IGNORE INTO short_pending SELECT file_id FROM docs;
)";

// Before the triggers, a document could outlive its file and the full-text
// index drift from the documents; once per database the strays go and the
// index is rebuilt from what docs holds.
const char* const kRepair = R"(
DELETE FROM docs WHERE file_id NOT IN (SELECT id FROM files);
INSERT INTO fts(fts) VALUES('rebuild');
)";

// The short-term index holds a whole write group in memory before it writes
// a segment (FTS5 flushes at 1 MiB by default, a few documents' worth of
// pairs): far fewer segments to sort, write and merge again.
const char* const kShortSettings = "INSERT INTO fts_short(fts_short, rank) VALUES('hashsize', 16777216);";

// The schema's version in PRAGMA user_version: 1 repaired, 2 short-term index,
// 3 its settings.
constexpr int kSchemaVersion = 3;

// The failures a user can act on read in their words rather than SQLite's.
const char* plain_reason(int rc) {
    // Extended result codes keep the primary code in the low byte: SQLITE_IOERR_WRITE (778) masks
    // to SQLITE_IOERR (10), so every variant of busy, locked, full and I/O errors is caught. Any
    // other code gives nullptr, and callers fall back to SQLite's own text.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return kBusyText;
    case SQLITE_FULL: return "磁盘空间不足，数据库无法写入";
    case SQLITE_IOERR: return "数据库文件读写失败（磁盘可能已满）";
    default: return nullptr;
    }
}

// The column order here is the index order read_course reads, so a new column must go into both at
// the same place.
const char* const kCourseCols =
    "SELECT id,name,term,teacher,end_date,status,root_path,note,created_at,hw_count FROM courses";

// Reads the current row of a statement built on kCourseCols. hw_count is clamped on read as on
// write, so a value stored out of range by other means still reaches the views within 0 to
// kMaxHwCount.
Course read_course(const Stmt& s) {
    Course c;
    c.id = s.int64(0);
    c.name = s.text(1);
    c.term = s.text(2);
    c.teacher = s.text(3);
    c.end_date = s.text(4);
    c.status = s.text(5);
    c.root_path = s.text(6);
    c.note = s.text(7);
    c.created_at = s.text(8);
    c.hw_count = bounded_hw_count(s.int64(9));
    return c;
}

// Binds parameters 1 to 7, which add_course and update_course both place first and in this order;
// their own parameters start at 8.
void bind_course_texts(Stmt& s, const Course& c) {
    s.bind(1, c.name);
    s.bind(2, c.term);
    s.bind(3, c.teacher);
    s.bind(4, c.end_date);
    s.bind(5, c.status);
    s.bind(6, c.root_path);
    s.bind(7, c.note);
}

}  // namespace

const char* const kBusyText = "数据库正被另一个程序或任务写入，等待超时，请稍后再试";

// Clamps before the cast, so a huge int64 cannot wrap into an int: -5 gives 0, 150 gives 99 and 12
// stays 12.
int bounded_hw_count(int64_t n) { return n < 0 ? 0 : n > kMaxHwCount ? kMaxHwCount : static_cast<int>(n); }

// The column order is the index order read_file_row reads.
const char* const kFileCols =
    "SELECT id,course_id,rel_path,name,ext,category,status,tags,sha256,size,mtime,indexed,index_note FROM files";

FileRow read_file_row(const Stmt& s) {
    FileRow f;
    f.id = s.int64(0);
    f.course_id = s.int64(1);
    f.rel_path = s.text(2);
    f.name = s.text(3);
    f.ext = s.text(4);
    f.category = s.text(5);
    f.status = s.text(6);
    f.tags = s.text(7);
    f.sha256 = s.text(8);
    f.size = s.int64(9);
    f.mtime = s.int64(10);
    f.indexed = s.integer(11);
    f.index_note = s.text(12);
    return f;
}

// The lock makes assignment and str() exclusive, so a reader on the other thread copies either the
// old message or the new one, whole.
ErrorText& ErrorText::operator=(const std::string& s) {
    std::lock_guard<std::mutex> lock(mu_);
    text_ = s;
    return *this;
}

std::string ErrorText::str() const {
    std::lock_guard<std::mutex> lock(mu_);
    return text_;
}

Database::~Database() { close(); }

// Any earlier connection is closed first, so open may be called again on the same object. The
// parent folder is made here because SQLite creates the file but not missing folders.
bool Database::open(const std::wstring& path) {
    close();
    std::wstring parent = path_parent(path);
    if (!parent.empty()) make_dirs(parent);
    std::string p = u8(os::native_path(path));
    int rc = sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                             nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 usually returns a handle even when it fails, and that handle is where
        // the message comes from.
        err = std::string("无法打开数据库：") + (db ? sqlite3_errmsg(db) : "");
        return false;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The busy timeout and the search functions are set before any statement that may need them
    // runs.
    if (!register_search_functions(db)) {
        err = std::string("无法注册检索函数：") + sqlite3_errmsg(db);
        return false;
    }
    if (!exec(kSchema)) return false;
    Stmt v(db, "PRAGMA user_version;");
    const int64_t version = v.ok() && v.step() == SQLITE_ROW ? v.int64(0) : 0;
    v.finalize();
    if (version >= kSchemaVersion) return true;
    // The stored version picks the steps. Version 0 gets the short-index reset, the repair, the
    // settings and the version bump; version 1 skips the repair; version 2 gets only the settings
    // and the bump. BEGIN IMMEDIATE takes the write lock before the first statement runs.
    const std::string upgrade = std::string("BEGIN IMMEDIATE;") + (version < 2 ? kShortUpgrade : "") +
                                (version < 1 ? kRepair : "") + kShortSettings + "PRAGMA user_version = " +
                                std::to_string(kSchemaVersion) + "; COMMIT;";
    if (exec(upgrade)) return true;
    // exec of ROLLBACK can overwrite err, so the upgrade's reason is saved and put back. The
    // version stays as it was, so the next open tries the upgrade again.
    const std::string reason = err.str();
    exec("ROLLBACK;");
    err = reason;
    return false;
}

std::wstring Database::file_path() const {
    // SQLite gives an empty name for a temporary or in-memory database. That case and a closed
    // connection both give an empty path, which WorkerDb reads as no file to open.
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    return name && *name ? u16(name) : std::wstring();
}

void Database::close() {
    if (!db) return;
    // Either way db becomes null, so a second close or the destructor does nothing more.
    if (sqlite3_close_v2(db) != SQLITE_OK) sqlite3_close(db);
    db = nullptr;
}

bool Database::exec(const std::string& sql) {
    char* msg = nullptr;
    // sqlite3_exec runs a multi-statement script in turn and stops at the first failure, leaving
    // the statements before it applied. For that reason the upgrade script carries its own BEGIN
    // and COMMIT.
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
    if (rc == SQLITE_OK) return true;
    const char* plain = plain_reason(rc);
    err = plain ? std::string(plain) : msg ? std::string(msg) : std::string("SQL 执行失败");
    sqlite3_free(msg);
    return false;
}

// sqlite3_errcode reports the connection's most recent call, so set_err must follow the failing
// prepare or step before anything else runs on the connection. After a full disk,
// set_err("add_course") gives "add_course: " followed by the full-disk text.
void Database::set_err(const char* op) {
    if (!db) {
        err = std::string(op) + ": 数据库未打开";
        return;
    }
    if (const char* plain = plain_reason(sqlite3_errcode(db))) {
        err = std::string(op) + ": " + plain;
        return;
    }
    const char* m = sqlite3_errmsg(db);
    err = std::string(op) + ": " + (m ? m : "未知错误");
}

bool Database::step_done(Stmt& s, const char* op) {
    // A returned row counts as a failure too, so this fits only statements that return no rows.
    if (s.step() == SQLITE_DONE) return true;
    set_err(op);
    return false;
}

// A missing key and a NULL value both give def. So does a statement that cannot be prepared, and
// that case leaves err untouched.
std::string Database::get_setting(const std::string& key, const std::string& def) {
    Stmt s(db, "SELECT v FROM settings WHERE k=?;");
    if (!s.ok()) return def;
    s.bind(1, key);
    if (s.step() == SQLITE_ROW && !s.is_null(0)) return s.text(0);
    return def;
}

bool Database::set_setting(const std::string& key, const std::string& value) {
    // The upsert keeps one row per key: writing the same key again replaces v instead of failing
    // on the primary key.
    Stmt s(db, "INSERT INTO settings(k,v) VALUES(?,?) ON CONFLICT(k) DO UPDATE SET v=excluded.v;");
    if (!s.ok()) {
        set_err("set_setting");
        return false;
    }
    s.bind(1, key);
    s.bind(2, value);
    return step_done(s, "set_setting");
}

bool Database::add_course(Course& c) {
    Stmt s(db,
           "INSERT INTO courses(name,term,teacher,end_date,status,root_path,note,created_at,hw_count) "
           "VALUES(?,?,?,?,?,?,?,?,?);");
    if (!s.ok()) {
        set_err("add_course");
        return false;
    }
    // created_at is always the time of the insert; whatever the caller put in c.created_at is
    // replaced.
    std::string stamp = now_stamp();
    bind_course_texts(s, c);
    s.bind(8, stamp);
    s.bind_int(9, bounded_hw_count(c.hw_count));
    if (!step_done(s, "add_course")) return false;
    // The id is read on the same connection right after the step, before any other insert on it
    // could change the value.
    c.id = sqlite3_last_insert_rowid(db);
    c.created_at = stamp;
    return true;
}

// created_at is not among the columns, so an update keeps the insert's stamp. An id that matches
// no row changes nothing and still returns true.
bool Database::update_course(const Course& c) {
    Stmt s(db,
           "UPDATE courses SET name=?,term=?,teacher=?,end_date=?,status=?,root_path=?,note=?,hw_count=? "
           "WHERE id=?;");
    if (!s.ok()) {
        set_err("update_course");
        return false;
    }
    bind_course_texts(s, c);
    s.bind_int(8, bounded_hw_count(c.hw_count));
    s.bind_int64(9, c.id);
    return step_done(s, "update_course");
}

// A missing row and a failed prepare both give a default Course with id 0; only the failed prepare
// sets err.
Course Database::get_course(int64_t id) {
    Stmt s(db, std::string(kCourseCols) + " WHERE id=?;");
    if (!s.ok()) {
        set_err("get_course");
        return {};
    }
    s.bind_int64(1, id);
    if (s.step() == SQLITE_ROW) return read_course(s);
    return {};
}

std::vector<Course> Database::list_courses() {
    std::vector<Course> out;
    // AUTOINCREMENT never reuses an id, so id order is the order the courses were added.
    Stmt s(db, std::string(kCourseCols) + " ORDER BY id;");
    if (!s.ok()) {
        set_err("list_courses");
        return out;
    }
    while (s.step() == SQLITE_ROW) out.push_back(read_course(s));
    return out;
}

// One statement: the courses_ad trigger takes the course's files, their
// documents and full-text entries and its assignments with it, all or nothing.
bool Database::delete_course(int64_t id) {
    Stmt s(db, "DELETE FROM courses WHERE id=?;");
    if (!s.ok()) {
        set_err("delete_course");
        return false;
    }
    s.bind_int64(1, id);
    return step_done(s, "delete_course");
}

namespace {

// On a clash with an existing (course_id, rel_path), only the file's own facts are refreshed. The
// category, status and tags the user set survive, while indexed and index_note are cleared so the
// file is indexed again. A course that no longer exists makes files_course_guard abort the insert.
const char* const kUpsertFile =
    "INSERT INTO files(course_id,rel_path,name,ext,category,status,tags,sha256,size,mtime,indexed,"
    "index_note) VALUES(?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(course_id,rel_path) DO UPDATE SET  "
    "name=excluded.name, ext=excluded.ext, sha256=excluded.sha256, size=excluded.size, "
    "mtime=excluded.mtime, indexed=0, index_note='' RETURNING id;";

// One run of the prepared upsert, left ready for the next row.
bool step_upsert(Database& d, Stmt& s, FileRow& f) {
    s.bind_int64(1, f.course_id);
    s.bind(2, f.rel_path);
    s.bind(3, f.name);
    s.bind(4, f.ext);
    s.bind(5, f.category);
    s.bind(6, f.status);
    s.bind(7, f.tags);
    s.bind(8, f.sha256);
    s.bind_int64(9, f.size);
    s.bind_int64(10, f.mtime);
    s.bind_int(11, f.indexed);
    s.bind(12, f.index_note);
    // RETURNING gives the id of the inserted or the updated row alike.
    bool ok = s.step() == SQLITE_ROW;
    if (ok) f.id = s.int64(0);
    // The second step finishes the statement after its one RETURNING row. reset then readies the
    // same prepared statement for the next row's binds.
    ok = ok && s.step() == SQLITE_DONE;
    if (!ok) d.set_err("upsert_file");
    s.reset();
    return ok;
}

// Runs step_row(s, i) for rows 0 … count-1 on one statement in one
// transaction. When any of them fails the transaction is rolled back and each
// row runs alone; failed(i) is called, with the reason in d.err, for each row
// that fails then.
template <typename StepRow, typename Failed>
void write_rows(Database& d, const char* sql, const char* op, size_t count, StepRow step_row, Failed failed) {
    // A group of one row or none needs no transaction. A BEGIN that fails, for instance because
    // another connection holds the write lock past the busy timeout, also falls through to the
    // row-by-row pass.
    if (count > 1 && d.exec("BEGIN IMMEDIATE;")) {
        Stmt s(d.db, sql);
        bool ok = s.ok();
        for (size_t i = 0; ok && i < count; ++i) ok = step_row(s, i);
        // The statement is finalized before COMMIT or ROLLBACK, so no statement is left pending
        // when the transaction ends.
        s.finalize();
        if (ok && d.exec("COMMIT;")) return;
        // After the rollback no row of the group is stored, so every row runs again alone. With
        // three rows where row 1 fails, rows 0 and 2 are stored and only failed(1) is called.
        d.exec("ROLLBACK;");
    }
    Stmt s(d.db, sql);
    for (size_t i = 0; i < count; ++i) {
        // When the statement cannot be prepared, every row is reported as failed with the same
        // reason.
        if (!s.ok()) {
            d.set_err(op);
            failed(i);
        } else if (!step_row(s, i)) {
            failed(i);
        }
    }
}

}  // namespace

// Prepares the upsert for a single row; upsert_files reuses one prepared statement for the whole
// group.
bool Database::upsert_file(FileRow& f) {
    Stmt s(db, kUpsertFile);
    if (!s.ok()) {
        set_err("upsert_file");
        return false;
    }
    return step_upsert(*this, s, f);
}

void Database::upsert_files(std::vector<FileRow>& rows, std::vector<std::string>& errors) {
    // errors is sized to rows first, so a row that does not fail keeps its empty string.
    errors.assign(rows.size(), std::string());
    write_rows(
        *this, kUpsertFile, "upsert_file", rows.size(), [&](Stmt& s, size_t i) { return step_upsert(*this, s, rows[i]); },
        [&](size_t i) { errors[i] = err.str(); });
}

FileRow Database::get_file(int64_t id) {
    Stmt s(db, std::string(kFileCols) + " WHERE id=?;");
    if (!s.ok()) {
        set_err("get_file");
        return {};
    }
    s.bind_int64(1, id);
    if (s.step() == SQLITE_ROW) return read_file_row(s);
    return {};
}

bool Database::set_file_meta(int64_t id, const std::string& category, const std::string& status,
                             const std::string& tags) {
    Stmt s(db, "UPDATE files SET category=?, status=?, tags=? WHERE id=?;");
    if (!s.ok()) {
        set_err("set_file_meta");
        return false;
    }
    s.bind(1, category);
    s.bind(2, status);
    s.bind(3, tags);
    s.bind_int64(4, id);
    return step_done(s, "set_file_meta");
}

bool Database::set_file_indexed(int64_t id, bool indexed, const std::string& note) {
    Stmt s(db, "UPDATE files SET indexed=?, index_note=? WHERE id=?;");
    if (!s.ok()) {
        set_err("set_file_indexed");
        return false;
    }
    s.bind_int(1, indexed ? 1 : 0);
    s.bind(2, note);
    s.bind_int64(3, id);
    return step_done(s, "set_file_indexed");
}

// The files_ad trigger removes the document and its full-text entry with it.
bool Database::delete_file(int64_t id) {
    Stmt s(db, "DELETE FROM files WHERE id=?;");
    if (!s.ok()) {
        set_err("delete_file");
        return false;
    }
    s.bind_int64(1, id);
    return step_done(s, "delete_file");
}

size_t Database::delete_files(const std::vector<int64_t>& ids) {
    size_t failed = 0;
    write_rows(
        *this, "DELETE FROM files WHERE id=?;", "delete_file", ids.size(),
        [&](Stmt& s, size_t i) {
            s.bind_int64(1, ids[i]);
            const bool ok = step_done(s, "delete_file");
            s.reset();
            return ok;
        },
        [&](size_t) { ++failed; });
    // An id with no row deletes nothing yet completes, so it counts as removed. The result is the
    // number of ids minus the failed writes.
    return ids.size() - failed;
}

std::vector<FileStamp> Database::list_file_stamps(int64_t course_id) {
    std::vector<FileStamp> out;
    Stmt s(db, "SELECT id,rel_path,size,mtime FROM files WHERE course_id=?;");
    if (!s.ok()) {
        set_err("list_file_stamps");
        return out;
    }
    s.bind_int64(1, course_id);
    while (s.step() == SQLITE_ROW) out.push_back({s.int64(0), s.text(1), s.int64(2), s.int64(3)});
    return out;
}

std::vector<FileRow> Database::get_files(const std::vector<int64_t>& ids) {
    std::vector<FileRow> out;
    if (ids.empty()) return out;
    // The ids travel as one JSON array bound to a single parameter, so any number of them fits one
    // statement: {3, 7} gives "[3,7]". A repeated id still yields its file once, because IN only
    // tests membership.
    std::string list = "[";
    for (int64_t id : ids) list += (list.size() > 1 ? "," : "") + std::to_string(id);
    list += "]";
    Stmt s(db, std::string(kFileCols) + " WHERE id IN (SELECT value FROM json_each(?));");
    if (!s.ok()) {
        set_err("get_files");
        return out;
    }
    s.bind(1, list);
    out.reserve(ids.size());
    while (s.step() == SQLITE_ROW) out.push_back(read_file_row(s));
    return out;
}

// A course_id of 0 or less drops the course filter, and an empty category drops the category
// filter. The parameter numbers follow the filters present: course 4 with a category binds 1 and
// 2, while course 0 with a category binds only 1.
std::vector<FileRow> Database::list_files(int64_t course_id, const std::string& category) {
    std::vector<FileRow> out;
    std::string sql = kFileCols;
    if (course_id > 0) {
        sql += " WHERE course_id=?";
        if (!category.empty()) sql += " AND category=?";
    } else if (!category.empty()) {
        sql += " WHERE category=?";
    }
    sql += " ORDER BY category, name;";
    Stmt s(db, sql);
    if (!s.ok()) {
        set_err("list_files");
        return out;
    }
    int i = 1;
    if (course_id > 0) s.bind_int64(i++, course_id);
    if (!category.empty()) s.bind(i, category);
    while (s.step() == SQLITE_ROW) out.push_back(read_file_row(s));
    return out;
}

// All four figures come from one statement, so they are read from one snapshot. On any failure the
// outputs stay zero and err is not set. COALESCE turns an empty table's sum into 0 instead of
// NULL.
void Database::stats(int64_t& courses, int64_t& files, int64_t& indexed, uint64_t& total_size) {
    courses = files = indexed = 0;
    total_size = 0;
    Stmt s(db,
           "SELECT (SELECT COUNT(*) FROM courses), (SELECT COUNT(*) FROM files), (SELECT COUNT(*) FROM files "
           "WHERE indexed=1), (SELECT COALESCE(SUM(size),0) FROM files);");
    if (!s.ok() || s.step() != SQLITE_ROW) return;
    courses = s.int64(0);
    files = s.int64(1);
    indexed = s.int64(2);
    total_size = static_cast<uint64_t>(s.int64(3));
}

// Returns a SQLite code: the connection's error when the statement cannot be built, otherwise what
// finalize reports. total and indexed stay 0 when no row comes back.
int Database::index_stat(int64_t course_id, int& total, int& indexed) {
    total = indexed = 0;
    Stmt s(db, "SELECT COUNT(*), SUM(CASE WHEN indexed=1 THEN 1 ELSE 0 END) FROM files WHERE course_id=?;");
    if (!s.ok()) return sqlite3_errcode(db);
    s.bind_int64(1, course_id);
    if (s.step() == SQLITE_ROW) {
        total = s.integer(0);
        indexed = s.integer(1);
    }
    return s.finalize();
}

// Starts out pointing at shared; only a file-backed database that opens again becomes the worker's
// own connection. If that open fails, the worker keeps using shared without reporting it.
WorkerDb::WorkerDb(Database& shared) : db_(&shared) {
    std::wstring file = shared.file_path();
    if (!file.empty() && own_.open(file)) db_ = &own_;
}

std::wstring default_app_dir() { return app_data_dir(); }

// The database file inside the application's data folder.
std::wstring default_db_path() { return path_join(default_app_dir(), L"quillfolio.db"); }
