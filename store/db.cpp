#include "store/db.h"

#include <sqlite3.h>

#include "core/os.h"
#include "core/util.h"
#include "store/rows.h"
#include "store/stmt.h"

namespace {

const char* const kSchema = R"(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA foreign_keys = ON;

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
)";

const char* const kCourseCols =
    "SELECT id,name,term,teacher,end_date,status,root_path,note,created_at,hw_count FROM courses";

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
    c.hw_count = s.integer(9);
    return c;
}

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

bool Database::open(const std::wstring& path) {
    close();
    std::wstring parent = path_parent(path);
    if (!parent.empty()) make_dirs(parent);
    std::string p = u8(os::native_path(path));
    int rc = sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                             nullptr);
    if (rc != SQLITE_OK) {
        err = std::string("无法打开数据库：") + (db ? sqlite3_errmsg(db) : "");
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    return exec(kSchema);
}

std::wstring Database::file_path() const {
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    return name && *name ? u16(name) : std::wstring();
}

void Database::close() {
    if (!db) return;
    if (sqlite3_close_v2(db) != SQLITE_OK) sqlite3_close(db);
    db = nullptr;
}

bool Database::exec(const std::string& sql) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
    if (rc == SQLITE_OK) return true;
    err = msg ? std::string(msg) : std::string("SQL 执行失败");
    sqlite3_free(msg);
    return false;
}

void Database::set_err(const char* op) {
    if (!db) {
        err = std::string(op) + ": 数据库未打开";
        return;
    }
    const char* m = sqlite3_errmsg(db);
    err = std::string(op) + ": " + (m ? m : "未知错误");
}

std::string Database::get_setting(const std::string& key, const std::string& def) {
    Stmt s(db, "SELECT v FROM settings WHERE k=?;");
    if (!s.ok()) return def;
    s.bind(1, key);
    if (s.step() == SQLITE_ROW && !s.is_null(0)) return s.text(0);
    return def;
}

bool Database::set_setting(const std::string& key, const std::string& value) {
    Stmt s(db, "INSERT INTO settings(k,v) VALUES(?,?) ON CONFLICT(k) DO UPDATE SET v=excluded.v;");
    if (!s.ok()) {
        set_err("set_setting");
        return false;
    }
    s.bind(1, key);
    s.bind(2, value);
    return s.step() == SQLITE_DONE;
}

bool Database::add_course(Course& c) {
    Stmt s(db,
           "INSERT INTO courses(name,term,teacher,end_date,status,root_path,note,created_at,hw_count) "
           "VALUES(?,?,?,?,?,?,?,?,?);");
    if (!s.ok()) {
        set_err("add_course");
        return false;
    }
    std::string stamp = now_stamp();
    bind_course_texts(s, c);
    s.bind(8, stamp);
    s.bind_int(9, c.hw_count);
    if (s.step() != SQLITE_DONE) {
        set_err("add_course");
        return false;
    }
    c.id = sqlite3_last_insert_rowid(db);
    c.created_at = stamp;
    return true;
}

bool Database::update_course(const Course& c) {
    Stmt s(db,
           "UPDATE courses SET name=?,term=?,teacher=?,end_date=?,status=?,root_path=?,note=?,hw_count=? "
           "WHERE id=?;");
    if (!s.ok()) {
        set_err("update_course");
        return false;
    }
    bind_course_texts(s, c);
    s.bind_int(8, c.hw_count);
    s.bind_int64(9, c.id);
    return s.step() == SQLITE_DONE;
}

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
    Stmt s(db, std::string(kCourseCols) + " ORDER BY id;");
    if (!s.ok()) {
        set_err("list_courses");
        return out;
    }
    while (s.step() == SQLITE_ROW) out.push_back(read_course(s));
    return out;
}

bool Database::delete_course(int64_t id) {
    for (const FileRow& f : list_files(id, "")) unindex_doc(f.id);
    if (!exec("BEGIN IMMEDIATE;")) {
        set_err("delete_course(begin)");
        return false;
    }
    const std::string ids = std::to_string(id);
    const std::string steps[] = {
        "DELETE FROM files WHERE course_id=" + ids + ";",
        "DELETE FROM assignments WHERE course_id=" + ids + ";",
        "DELETE FROM docs WHERE file_id NOT IN (SELECT id FROM files);",
        "DELETE FROM courses WHERE id=" + ids + ";",
    };
    for (const std::string& sql : steps) {
        if (!exec(sql)) {
            set_err("delete_course");
            exec("ROLLBACK;");
            return false;
        }
    }
    if (!exec("COMMIT;")) {
        set_err("delete_course(commit)");
        exec("ROLLBACK;");
        return false;
    }
    return true;
}

bool Database::upsert_file(FileRow& f) {
    Stmt s(db,
           "INSERT INTO files(course_id,rel_path,name,ext,category,status,tags,sha256,size,mtime,indexed,"
           "index_note) VALUES(?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(course_id,rel_path) DO UPDATE SET  "
           "name=excluded.name, ext=excluded.ext, sha256=CASE WHEN excluded.sha256='' THEN files.sha256 "
           "ELSE excluded.sha256 END, size=excluded.size, mtime=excluded.mtime, indexed=0, index_note='';");
    if (!s.ok()) {
        set_err("upsert_file");
        return false;
    }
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
    if (s.step() != SQLITE_DONE) {
        set_err("upsert_file");
        return false;
    }
    s.finalize();
    Stmt q(db, "SELECT id FROM files WHERE course_id=? AND rel_path=?;");
    if (!q.ok()) return false;
    q.bind_int64(1, f.course_id);
    q.bind(2, f.rel_path);
    if (q.step() == SQLITE_ROW) f.id = q.int64(0);
    return true;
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
    if (s.step() == SQLITE_DONE) return true;
    set_err("set_file_meta");
    return false;
}

bool Database::set_file_indexed(int64_t id, bool indexed, const std::string& note) {
    Stmt s(db, "UPDATE files SET indexed=?, index_note=? WHERE id=?;");
    if (!s.ok()) return false;
    s.bind_int(1, indexed ? 1 : 0);
    s.bind(2, note);
    s.bind_int64(3, id);
    return s.step() == SQLITE_DONE;
}

bool Database::delete_file(int64_t id) {
    unindex_doc(id);
    Stmt s(db, "DELETE FROM files WHERE id=?;");
    if (s.ok()) {
        s.bind_int64(1, id);
        if (s.step() == SQLITE_DONE) return true;
    }
    set_err("delete_file");
    return false;
}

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

std::wstring default_app_dir() {
    std::wstring base = os::user_data_dir();
    if (base.empty()) base = L"C:\\";
    return path_join(base, L"Quillfolio");
}

std::wstring default_db_path() { return path_join(default_app_dir(), L"quillfolio.db"); }
