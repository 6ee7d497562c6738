// The document store: the extracted text of each file (its full-text entry
// follows it by trigger), and the recognised text of scans by content.
#include <sqlite3.h>

#include "store/db.h"
#include "store/stmt.h"

// The docs triggers write the full-text entry with exactly the values stored;
// the docs_file_guard trigger refuses a document whose file record is gone.
bool Database::index_doc(int64_t file_id, const std::string& name, const std::string& body) {
    Stmt d(db,
           "INSERT INTO docs(file_id,name,body) VALUES(?,?,?) ON CONFLICT(file_id) DO UPDATE SET "
           "name=excluded.name, body=excluded.body;");
    if (!d.ok()) {
        set_err("index_doc");
        return false;
    }
    d.bind_int64(1, file_id);
    d.bind(2, name);
    d.bind(3, body);
    return step_done(d, "index_doc");
}

// The file is marked unindexed first: a name search relies on every file
// marked indexed having its document in the full-text index.
bool Database::unindex_doc(int64_t file_id) {
    Stmt mark(db, "UPDATE files SET indexed=0 WHERE id=?;");
    Stmt drop(db, "DELETE FROM docs WHERE file_id=?;");
    if (!mark.ok() || !drop.ok()) {
        set_err("unindex_doc");
        return false;
    }
    mark.bind_int64(1, file_id);
    drop.bind_int64(1, file_id);
    return step_done(mark, "unindex_doc") && step_done(drop, "unindex_doc");
}

std::string Database::get_doc_body(int64_t file_id) {
    Stmt s(db, "SELECT body FROM docs WHERE file_id=?;");
    if (!s.ok()) return {};
    s.bind_int64(1, file_id);
    if (s.step() == SQLITE_ROW) return s.text(0);
    return {};
}

bool Database::get_ocr_text(const std::string& sha256, OcrText& out) {
    Stmt s(db, "SELECT ok,text,note FROM ocr_cache WHERE sha256=?;");
    if (!s.ok()) return false;
    s.bind(1, sha256);
    if (s.step() != SQLITE_ROW) return false;
    out.ok = s.integer(0) != 0;
    out.text = s.text(1);
    out.note = s.text(2);
    return true;
}

bool Database::put_ocr_text(const std::string& sha256, const OcrText& t) {
    Stmt s(db,
           "INSERT INTO ocr_cache(sha256,ok,text,note) VALUES(?,?,?,?) ON CONFLICT(sha256) DO UPDATE SET "
           "ok=excluded.ok, text=excluded.text, note=excluded.note;");
    if (!s.ok()) {
        set_err("put_ocr_text");
        return false;
    }
    s.bind(1, sha256);
    s.bind_int64(2, t.ok ? 1 : 0);
    s.bind(3, t.text);
    s.bind(4, t.note);
    return step_done(s, "put_ocr_text");
}
