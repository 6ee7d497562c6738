// The document store: the extracted text of each file (its full-text entry
// follows it by trigger).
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
