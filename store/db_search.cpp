// Full-text search: the trigram index when the query has terms of three or
// more characters, else a LIKE scan of names and bodies; hits ranked by how
// often the query occurs in name and body.
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "core/util.h"
#include "store/db.h"
#include "store/rows.h"
#include "store/stmt.h"
#include "text/snippet.h"

namespace {

size_t utf8_length(const std::string& s) {
    size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Terms split at ASCII tab, space, ',' and ';' only, so full-width
// punctuation stays inside a term. all_long tells whether every term had
// three characters or more (none was left out).
std::vector<std::string> match_terms(const std::string& q, bool& all_long) {
    std::vector<std::string> terms;
    std::string cur;
    all_long = true;
    auto flush = [&] {
        if (cur.empty()) return;
        if (utf8_length(cur) >= 3)
            terms.push_back(cur);
        else
            all_long = false;
        cur.clear();
    };
    for (char c : q) {
        if (c == '\t' || c == ' ' || c == ',' || c == ';')
            flush();
        else
            cur += c;
    }
    flush();
    return terms;
}

std::string match_expression(const std::vector<std::string>& terms) {
    std::string expr;
    for (const std::string& t : terms) {
        std::string quoted = t;
        replace_all(quoted, "\"", "\"\"");
        if (!expr.empty()) expr += " AND ";
        expr += "\"" + quoted + "\"";
    }
    return expr;
}

std::string like_pattern(const std::string& q) {
    std::string p = "%";
    for (char c : q) {
        if (c == '%' || c == '_' || c == '\\') p += '\\';
        p += c;
    }
    return p + "%";
}

std::string filter_clauses(int64_t course_id, const std::string& ext) {
    std::string sql;
    if (course_id > 0) sql += " AND f.course_id = " + std::to_string(course_id);
    if (!ext.empty()) sql += " AND f.ext = ?";
    return sql;
}

std::string limit_clause(size_t limit) { return " LIMIT " + std::to_string(limit) + ";"; }

// Runs an id query; false when it cannot be prepared or fails on the way.
bool collect_ids(sqlite3* db, const std::string& sql, const std::vector<std::string>& params,
                 std::vector<int64_t>& ids) {
    Stmt s(db, sql);
    if (!s.ok()) return false;
    for (size_t i = 0; i < params.size(); ++i) s.bind(static_cast<int>(i + 1), params[i]);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) ids.push_back(s.int64(0));
    return rc == SQLITE_DONE;
}

// FTS5 auxiliary function: 5 for each instance of a phrase in the name, 2 for
// each in the body, as the hits are scored, from the positions the MATCH
// already holds, so that ranking every match costs no body reads.
void hit_weight(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int, sqlite3_value**) {
    int count = 0;
    if (api->xInstCount(fts, &count) != SQLITE_OK) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    int weight = 0;
    for (int i = 0; i < count; ++i) {
        int phrase = 0, column = 0, offset = 0;
        if (api->xInst(fts, i, &phrase, &column, &offset) == SQLITE_OK) weight += column == 0 ? 5 : 2;
    }
    sqlite3_result_int(ctx, weight);
}

}  // namespace

bool register_search_functions(sqlite3* db) {
    fts5_api* api = nullptr;
    Stmt s(db, "SELECT fts5(?1);");
    if (!s.ok()) return false;
    s.bind_pointer(1, &api, "fts5_api_ptr");
    s.step();
    return api && api->xCreateFunction(api, "qf_hit_weight", nullptr, hit_weight, nullptr) == SQLITE_OK;
}

std::vector<SearchHit> Database::search(const std::string& query, int64_t course_id, const std::string& ext,
                                        int limit) {
    std::vector<SearchHit> hits;
    const std::string q = trim(query);
    if (q.empty() || limit <= 0) return hits;
    const std::string filters = filter_clauses(course_id, ext);
    const size_t cap = static_cast<size_t>(limit);

    std::vector<int64_t> ids;
    bool all_long = false;
    bool matched = false;
    std::vector<std::string> terms = match_terms(q, all_long);
    if (!terms.empty()) {
        // All matches are ranked before the limit cuts them, by the score the
        // hits are finally sorted by, taken from the index's own positions.
        std::vector<std::string> params = {match_expression(terms)};
        if (!ext.empty()) params.push_back(ext);
        matched = collect_ids(db,
                              "SELECT f.id FROM files f JOIN fts ON fts.rowid = f.id WHERE fts MATCH ?" + filters +
                                  " ORDER BY qf_hit_weight(fts) DESC, f.mtime DESC" + limit_clause(cap),
                              params, ids);
    }
    const std::string pattern = like_pattern(q);
    if (ids.empty() && matched && all_long) {
        // The trigram index holds every substring of three characters or more
        // of each document's name and body, folded wider than LIKE folds, so a
        // LIKE scan of them would find nothing more; only names of files
        // without a document are outside it, and those are never marked indexed.
        std::vector<std::string> params = {pattern};
        if (!ext.empty()) params.push_back(ext);
        collect_ids(db,
                    "SELECT f.id FROM files f WHERE f.indexed=0 AND f.name LIKE ? ESCAPE '\\' AND NOT EXISTS("
                    "SELECT 1 FROM docs d WHERE d.file_id=f.id)" +
                        filters + limit_clause(cap),
                    params, ids);
    } else if (ids.empty()) {
        std::vector<std::string> params = {pattern, pattern};
        if (!ext.empty()) params.push_back(ext);
        collect_ids(db,
                    "SELECT f.id FROM files f WHERE (f.name LIKE ? ESCAPE '\\'  OR EXISTS(SELECT 1 FROM docs d "
                    "WHERE d.file_id=f.id AND d.body LIKE ? ESCAPE '\\'))" +
                        filters + limit_clause(cap),
                    params, ids);
    }
    if (ids.empty()) return hits;

    // One statement each for the rows and the bodies of all hits: preparing
    // them per hit would cost more than the search itself.
    Stmt row(db, std::string(kFileCols) + " WHERE id=?;");
    Stmt doc(db, "SELECT body FROM docs WHERE file_id=?;");
    if (!row.ok() || !doc.ok()) {
        set_err("search");
        return hits;
    }
    const std::string lq = lower_ascii(q);
    std::map<int64_t, std::string> course_names;
    hits.reserve(ids.size());
    for (int64_t id : ids) {
        row.reset();
        row.bind_int64(1, id);
        if (row.step() != SQLITE_ROW) continue;
        FileRow f = read_file_row(row);
        SearchHit h;
        h.file_id = f.id;
        h.course_id = f.course_id;
        auto it = course_names.find(f.course_id);
        if (it == course_names.end()) it = course_names.emplace(f.course_id, get_course(f.course_id).name).first;
        h.course_name = it->second;
        h.name = std::move(f.name);
        h.rel_path = std::move(f.rel_path);
        h.category = std::move(f.category);
        h.ext = std::move(f.ext);
        h.size = f.size;
        h.mtime = f.mtime;
        doc.reset();
        doc.bind_int64(1, id);
        // The body is read in place, once: counted with the case folded on
        // the way, and the excerpt cut from it.
        const std::string_view body = doc.step() == SQLITE_ROW ? doc.text_view(0) : std::string_view();
        int body_count = 0;
        if (!body.empty()) {
            body_count = count_folded(body, lq);
            h.body_hit = body_count > 0;
            h.snippet = make_snippet(body, q, 180);
        } else {
            h.snippet = make_snippet("(未建立正文索引)", q, 180);
        }
        h.score = 5 * count_folded(h.name, lq) + 2 * body_count;
        if (h.score == 0) h.score = 1;
        hits.push_back(std::move(h));
    }
    std::sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.mtime > b.mtime;
    });
    return hits;
}
