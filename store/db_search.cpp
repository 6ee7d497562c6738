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
// punctuation stays inside a term.
std::vector<std::string> match_terms(const std::string& q) {
    std::vector<std::string> terms;
    std::string cur;
    auto flush = [&] {
        if (utf8_length(cur) >= 3) terms.push_back(cur);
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

std::string filter_clauses(int64_t course_id, const std::string& ext, int limit) {
    std::string sql;
    if (course_id > 0) sql += " AND f.course_id = " + std::to_string(course_id);
    if (!ext.empty()) sql += " AND f.ext = ?";
    return sql + " LIMIT " + std::to_string(limit) + ";";
}

// Runs an id query; false when it cannot be prepared.
bool collect_ids(sqlite3* db, const std::string& sql, const std::vector<std::string>& params,
                 std::vector<int64_t>& ids) {
    Stmt s(db, sql);
    if (!s.ok()) return false;
    for (size_t i = 0; i < params.size(); ++i) s.bind(static_cast<int>(i + 1), params[i]);
    while (s.step() == SQLITE_ROW) ids.push_back(s.int64(0));
    return true;
}

}  // namespace

std::vector<SearchHit> Database::search(const std::string& query, int64_t course_id, const std::string& ext,
                                        int limit) {
    std::vector<SearchHit> hits;
    const std::string q = trim(query);
    if (q.empty()) return hits;
    const std::string filters = filter_clauses(course_id, ext, limit);

    std::vector<int64_t> ids;
    std::vector<std::string> terms = match_terms(q);
    if (!terms.empty()) {
        std::vector<std::string> params = {match_expression(terms)};
        if (!ext.empty()) params.push_back(ext);
        collect_ids(db, "SELECT f.id FROM files f JOIN fts ON fts.rowid = f.id WHERE fts MATCH ?" + filters,
                    params, ids);
    }
    if (ids.empty()) {
        const std::string pattern = like_pattern(q);
        std::vector<std::string> params = {pattern, pattern};
        if (!ext.empty()) params.push_back(ext);
        collect_ids(db,
                    "SELECT f.id FROM files f WHERE (f.name LIKE ? ESCAPE '\\'  OR EXISTS(SELECT 1 FROM docs d "
                    "WHERE d.file_id=f.id AND d.body LIKE ? ESCAPE '\\'))" +
                        filters,
                    params, ids);
    }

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
    for (int64_t id : ids) {
        row.reset();
        row.bind_int64(1, id);
        if (row.step() != SQLITE_ROW) continue;
        const FileRow f = read_file_row(row);
        SearchHit h;
        h.file_id = f.id;
        h.course_id = f.course_id;
        auto it = course_names.find(f.course_id);
        if (it == course_names.end()) it = course_names.emplace(f.course_id, get_course(f.course_id).name).first;
        h.course_name = it->second;
        h.name = f.name;
        h.rel_path = f.rel_path;
        h.category = f.category;
        h.ext = f.ext;
        h.size = f.size;
        h.mtime = f.mtime;
        doc.reset();
        doc.bind_int64(1, id);
        const std::string body = doc.step() == SQLITE_ROW ? doc.text(0) : std::string();
        int body_count = 0;
        if (!body.empty()) {
            body_count = count_lowered(lower_ascii(body), lq);
            h.body_hit = body_count > 0;
            h.snippet = make_snippet(body, q, 180);
        } else {
            h.snippet = make_snippet("(未建立正文索引)", q, 180);
        }
        h.score = 5 * count_occurrences(f.name, q) + 2 * body_count;
        if (h.score == 0) h.score = 1;
        hits.push_back(std::move(h));
    }
    std::sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.mtime > b.mtime;
    });
    return hits;
}
