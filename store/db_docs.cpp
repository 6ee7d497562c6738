// The document store: the extracted text of each file and its full-text entry.
#include <sqlite3.h>

#include "store/db.h"
#include "store/stmt.h"

bool Database::index_doc(int64_t file_id, const std::string& name, const std::string& body) {
    unindex_doc(file_id);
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
    if (d.step() != SQLITE_DONE) {
        set_err("index_doc");
        return false;
    }
    d.finalize();
    Stmt f(db, "INSERT INTO fts(rowid,name,body) VALUES(?,?,?);");
    if (!f.ok()) {
        set_err("index_doc/fts");
        return false;
    }
    f.bind_int64(1, file_id);
    f.bind(2, name);
    f.bind(3, body);
    if (f.step() != SQLITE_DONE) {
        set_err("index_doc/fts");
        return false;
    }
    return true;
}

bool Database::unindex_doc(int64_t file_id) {
    // Only a stored document has an entry to delete: FTS5 takes a 'delete'
    // without one as a row removal all the same and its row count drifts.
    Stmt s(db, "INSERT INTO fts(fts,rowid,name,body) SELECT 'delete',file_id,name,body FROM docs WHERE file_id=?;");
    if (!s.ok()) return false;
    s.bind_int64(1, file_id);
    s.step();
    s.finalize();
    exec("DELETE FROM docs WHERE file_id=" + std::to_string(file_id) + ";");
    return true;
}

std::string Database::get_doc_body(int64_t file_id) {
    Stmt s(db, "SELECT body FROM docs WHERE file_id=?;");
    if (!s.ok()) return {};
    s.bind_int64(1, file_id);
    if (s.step() == SQLITE_ROW) return s.text(0);
    return {};
}
