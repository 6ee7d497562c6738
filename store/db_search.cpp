// The candidates of a search, from the indexes: terms of three characters or
// more through the trigram index, terms of one or two through the short-term
// index (which documents hold each character and each pair of adjacent
// characters, without positions). The short-term index folds ASCII letters
// only, as the search does, so it answers exactly which documents hold a
// term. The trigram index folds more widely, so where a term or a document
// has characters it folds differently, or a term's occurrences can overlap
// (its counts are of overlapping ones), the body is read and checked by the
// library; otherwise its MATCH answers membership and an auxiliary function
// the counts, a short term counts once where the short-term index finds it,
// the body's length comes from that index's small record of sizes, and no
// body is read. Ranking and excerpts are the library's.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings.h"
#include "store/db.h"
#include "store/rows.h"
#include "store/stmt.h"
#include "text/folded.h"
#include "text/query.h"

namespace {

// ---- the short-term tokenizer ------------------------------------------------

size_t utf8_len_at(const char* p, size_t left) {
    const auto b = static_cast<unsigned char>(*p);
    const size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return n <= left ? n : 1;
}

// The body's length in characters from the short-term index's record of its
// tokens per column (varints: the name's, then the body's), which is small
// where reading the document's row costs a page of the docs table.
int64_t body_chars_of_size(std::string_view sz) {
    uint64_t v[2] = {0, 0};
    size_t i = 0;
    for (uint64_t& n : v) {
        for (int k = 0; k < 9 && i < sz.size(); ++k) {
            const auto b = static_cast<unsigned char>(sz[i++]);
            if (k == 8) {
                n = (n << 8) | b;
                break;
            }
            n = (n << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
    }
    // Every character and every pair of adjacent ones: 2c - 1 tokens.
    return v[1] == 0 ? 0 : static_cast<int64_t>((v[1] + 1) / 2);
}

using TokenFn = int (*)(void*, int, const char*, int, int, int);

int emit_folded(TokenFn emit, void* ctx, const char* p, size_t n, int start, int end) {
    char buf[8];
    if (n > sizeof buf) return emit(ctx, 0, p, static_cast<int>(n), start, end);
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i];
        buf[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    return emit(ctx, 0, buf, static_cast<int>(n), start, end);
}

// A document gives every character and every pair of adjacent characters,
// ASCII letters lowered; a query gives its phrase whole, which is one or two
// characters where it is asked.
int short_tokenize(Fts5Tokenizer*, void* ctx, int flags, const char* text, int size, TokenFn emit) {
    if (size <= 0) return SQLITE_OK;
    const size_t n = static_cast<size_t>(size);
    if (flags & FTS5_TOKENIZE_QUERY) {
        std::string folded(text, n);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return emit(ctx, 0, folded.data(), size, 0, size);
    }
    size_t a = 0;
    size_t la = utf8_len_at(text, n);
    while (a < n) {
        const size_t b = a + la;
        int rc = emit_folded(emit, ctx, text + a, la, static_cast<int>(a), static_cast<int>(b));
        if (rc != SQLITE_OK) return rc;
        if (b >= n) break;
        const size_t lb = utf8_len_at(text + b, n - b);
        rc = emit_folded(emit, ctx, text + a, la + lb, static_cast<int>(a), static_cast<int>(b + lb));
        if (rc != SQLITE_OK) return rc;
        a = b;
        la = lb;
    }
    return SQLITE_OK;
}

int short_create(void*, const char**, int, Fts5Tokenizer** out) {
    static int instance;
    *out = reinterpret_cast<Fts5Tokenizer*>(&instance);
    return SQLITE_OK;
}

void short_delete(Fts5Tokenizer*) {}

// ---- counts from the trigram index -------------------------------------------

// qf_counts(fts): each phrase's occurrences in the body column, as 32-bit
// integers in a blob, in the order the phrases stand in the MATCH expression.
void counts_function(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int, sqlite3_value**) {
    const int phrases = api->xPhraseCount(fts);
    std::vector<int32_t> counts(static_cast<size_t>(std::max(phrases, 0)), 0);
    for (int i = 0; i < phrases; ++i) {
        Fts5PhraseIter it;
        int col = -1, off = 0;
        if (api->xPhraseFirst(fts, i, &it, &col, &off) != SQLITE_OK) {
            sqlite3_result_error(ctx, "qf_counts", -1);
            return;
        }
        for (; col >= 0; api->xPhraseNext(fts, &it, &col, &off))
            if (col == 1) ++counts[static_cast<size_t>(i)];
    }
    sqlite3_result_blob(ctx, counts.data(), static_cast<int>(counts.size() * sizeof(int32_t)), SQLITE_TRANSIENT);
}

// Characters that the trigram tokenizer folds exactly as the search does:
// ASCII, and the CJK, kana and punctuation blocks, which have no case; the
// full-width letters are left out (it folds their case).
bool folds_alike(uint32_t c) {
    return c < 0x80 || (c >= 0x2000 && c < 0x2070) || (c >= 0x3000 && c < 0x3100) || (c >= 0x3400 && c < 0x4DC0) ||
           (c >= 0x4E00 && c < 0xA000) || (c >= 0xFF00 && c < 0xFF21) || (c >= 0xFF3B && c < 0xFF41) ||
           (c >= 0xFF5B && c < 0xFFF0);
}

// Whether the trigram index proves a term's membership. Its counts are of
// overlapping occurrences, the search's of separate ones: they agree when no
// proper prefix of the term is also its suffix.
bool index_proves(const std::string& t, bool need_counts) {
    for (size_t i = 0; i < t.size();) {
        const auto b = static_cast<unsigned char>(t[i]);
        const size_t n = utf8_len_at(t.data() + i, t.size() - i);
        uint32_t c = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
        if (!folds_alike(c)) return false;
        i += n;
    }
    if (need_counts)
        for (size_t k = 1; k < t.size(); ++k)
            if (t.compare(0, k, t, t.size() - k, k) == 0) return false;
    return true;
}

// Documents holding a character that the trigram tokenizer folds to an ASCII
// letter (the Kelvin sign to k, the long s to s): there its matches of ASCII
// terms are more than the search's, so their bodies are read and checked.
const char* const kFoldedApartExpr = "\"\xC5\xBF\" OR \"\xE2\x84\xAA\"";

// ---- candidate statements ----------------------------------------------------

std::string fts_phrase(const std::string& term) {
    std::string quoted = term;
    replace_all(quoted, "\"", "\"\"");
    return "\"" + quoted + "\"";
}

std::string like_pattern(const std::string& term) {
    std::string p = "%";
    for (char c : term) {
        if (c == '%' || c == '_' || c == '\\') p += '\\';
        p += c;
    }
    return p + "%";
}

bool is_long(const std::string& term) { return query::char_count(term) >= 3; }

// The WHERE conditions for documents, with their parameters in order.
struct Sql {
    std::string where;
    std::vector<std::string> params;
    void add(const std::string& cond) { where += (where.empty() ? "" : " AND ") + cond; }
};

// A MATCH expression of the clauses whose terms all go to one index.
std::string match_expr(const query::Query& q, bool long_terms) {
    std::string expr;
    for (const query::Clause& c : q.all) {
        bool fits = true;
        for (const std::string& t : c.any) fits = fits && is_long(t) == long_terms;
        if (!fits) continue;
        std::string alt;
        for (const std::string& t : c.any) alt += (alt.empty() ? "" : " OR ") + fts_phrase(t);
        expr += (expr.empty() ? "" : " AND ") + (c.any.size() > 1 ? "(" + alt + ")" : alt);
    }
    return expr;
}

// One term's documents: from the trigram or the short-term index; short terms
// are also looked for in the documents the short-term index does not yet hold.
std::string term_cond(const std::string& t, bool pending, std::vector<std::string>& params) {
    params.push_back(fts_phrase(t));
    if (is_long(t)) return "f.id IN (SELECT rowid FROM fts WHERE fts MATCH ?)";
    std::string cond = "f.id IN (SELECT rowid FROM fts_short WHERE fts_short MATCH ?)";
    if (!pending) return cond;
    params.push_back(like_pattern(t));
    params.push_back(like_pattern(t));
    return "(" + cond +
           " OR f.id IN (SELECT p.file_id FROM short_pending p JOIN docs s ON s.file_id=p.file_id WHERE "
           "s.name LIKE ? ESCAPE '\\' OR s.body LIKE ? ESCAPE '\\'))";
}

Sql doc_conditions(const query::Query& q, bool pending) {
    Sql sql;
    for (bool long_terms : {true, false}) {
        if (!long_terms && pending) continue;
        std::string expr = match_expr(q, long_terms);
        if (expr.empty()) continue;
        sql.add(long_terms ? "f.id IN (SELECT rowid FROM fts WHERE fts MATCH ?)"
                           : "f.id IN (SELECT rowid FROM fts_short WHERE fts_short MATCH ?)");
        sql.params.push_back(expr);
    }
    for (const query::Clause& c : q.all) {
        bool all_long = true, all_short = true;
        for (const std::string& t : c.any) (is_long(t) ? all_short : all_long) = false;
        if (all_long || (all_short && !pending)) continue;
        std::string alt;
        for (const std::string& t : c.any) alt += (alt.empty() ? "" : " OR ") + term_cond(t, pending, sql.params);
        sql.add("(" + alt + ")");
    }
    return sql;
}

// Files without a document are found by their names alone.
Sql name_conditions(const query::Query& q) {
    Sql sql;
    for (const query::Clause& c : q.all) {
        std::string alt;
        for (const std::string& t : c.any) {
            alt += (alt.empty() ? "" : " OR ") + std::string("f.name LIKE ? ESCAPE '\\'");
            sql.params.push_back(like_pattern(t));
        }
        sql.add("(" + alt + ")");
    }
    return sql;
}

// How the indexes answer a query whole, when they can: every long term of
// the clauses proved by the trigram index (its MATCH and counts), short ones
// by the short-term index (which documents hold them), every excluded term
// by either index, and the short-term index complete. A short term counts
// once where it occurs, so its presence is all that ranking needs; only where
// the name also holds it does the index leave the body's share unknown, and
// there the body is read.
struct IndexPlan {
    bool exact = false;
    bool from_fts = false;  // some clause has long terms: the trigram MATCH leads
    std::string select;     // the flags of the short terms
    Sql where;              // the select's parameters first, in the order they stand
    std::vector<size_t> phrase_terms;  // the term (index into Query::terms) of each phrase of the MATCH
    std::vector<size_t> short_terms;   // the term of each bit of the flags
    // Behind the trigram MATCH, the short-term clauses' documents, checked
    // against a sorted list: a subquery's temporary index of ten thousands of
    // ids costs several times more.
    std::string short_filter;
    enum class Lead { fts, fts_short, files } lead = Lead::files;
    // Clauses that mix short and long alternatives: each alternative's
    // documents (and a long one's counts) come as a sorted list of its own,
    // and a document passes when one alternative of every such clause holds.
    struct Listed {
        size_t term = 0;
        bool is_long = false;
    };
    std::vector<Listed> listed;
    std::vector<std::vector<size_t>> mixed;  // each mixed clause's alternatives, as indices into listed
};

bool clause_is(const query::Clause& c, bool long_terms) {
    for (const std::string& t : c.any)
        if (is_long(t) != long_terms) return false;
    return true;
}

std::string short_cond(const std::string& expr, bool in, std::vector<std::string>& params) {
    params.push_back(expr);
    return std::string("f.id ") + (in ? "IN" : "NOT IN") + " (SELECT rowid FROM fts_short WHERE fts_short MATCH ?)";
}

IndexPlan index_plan(const query::Query& q, const std::vector<std::string>& terms, bool pending) {
    IndexPlan plan;
    if (pending || q.all.empty()) return plan;
    for (const query::Clause& c : q.all) {
        if (clause_is(c, false)) continue;
        for (const std::string& t : c.any)
            if (is_long(t) && !index_proves(t, true)) return plan;
        plan.from_fts = plan.from_fts || clause_is(c, true);
    }
    std::string short_out, long_out;
    for (const std::string& x : q.excluded) {
        if (is_long(x) && !index_proves(x, false)) return plan;
        std::string& out = is_long(x) ? long_out : short_out;
        out += (out.empty() ? "" : " OR ") + fts_phrase(x);
    }
    plan.exact = true;
    auto term_index = [&](const std::string& t) {
        return static_cast<size_t>(std::find(terms.begin(), terms.end(), t) - terms.begin());
    };
    std::string flags = "0";
    int64_t known = 0;
    for (const query::Clause& c : q.all) {
        if (clause_is(c, false) || clause_is(c, true)) continue;
        plan.mixed.emplace_back();
        for (const std::string& t : c.any) {
            plan.mixed.back().push_back(plan.listed.size());
            plan.listed.push_back({term_index(t), is_long(t)});
        }
    }
    for (const query::Clause& c : q.all) {
        if (!clause_is(c, false)) continue;
        for (const std::string& t : c.any) {
            const size_t t_index = term_index(t);
            if (std::find(plan.short_terms.begin(), plan.short_terms.end(), t_index) != plan.short_terms.end())
                continue;
            const size_t bit = plan.short_terms.size();
            plan.short_terms.push_back(t_index);
            // A clause of one term holds in every row; alternatives are looked up.
            if (c.any.size() == 1) {
                known |= int64_t{1} << bit;
            } else {
                flags += " | ((" + short_cond(fts_phrase(t), true, plan.where.params) + ") << " +
                         std::to_string(bit) + ")";
            }
        }
    }
    plan.select = "NULL, z.sz, " + std::string(plan.from_fts ? "qf_counts(fts)" : "NULL") + ", " + flags + " | " +
                  std::to_string(known);
    if (plan.from_fts) {
        plan.where.add("fts MATCH ?");
        plan.where.params.push_back(match_expr(q, true));
        for (const query::Clause& c : q.all)
            if (clause_is(c, true))
                for (const std::string& t : c.any) plan.phrase_terms.push_back(term_index(t));
    }
    // Without a clause of long terms the short-term MATCH leads; with
    // neither, every document with a size record is a candidate.
    const std::string short_expr = match_expr(q, false);
    if (plan.from_fts) {
        plan.lead = IndexPlan::Lead::fts;
        plan.short_filter = short_expr;
    } else if (!short_expr.empty()) {
        plan.lead = IndexPlan::Lead::fts_short;
        plan.where.add("fts_short MATCH ?");
        plan.where.params.push_back(short_expr);
    }
    if (!short_out.empty()) plan.where.add(short_cond(short_out, false, plan.where.params));
    if (!long_out.empty()) {
        plan.where.params.push_back(long_out);
        const std::string apart = short_cond(kFoldedApartExpr, true, plan.where.params);
        plan.where.add("(f.id NOT IN (SELECT rowid FROM fts WHERE fts MATCH ?) OR " + apart + ")");
    }
    return plan;
}

// The ids of the documents an expression of the short-term index matches, in order.
std::vector<int64_t> short_ids(sqlite3* db, const std::string& expr) {
    std::vector<int64_t> ids;
    Stmt s(db, "SELECT rowid FROM fts_short WHERE fts_short MATCH ? ORDER BY rowid;");
    if (!s.ok()) return ids;
    s.bind(1, expr);
    while (s.step() == SQLITE_ROW) ids.push_back(s.int64(0));
    return ids;
}

bool holds(const std::vector<int64_t>& sorted, int64_t id) {
    return std::binary_search(sorted.begin(), sorted.end(), id);
}

// The documents of one term and, for a long one, its counts in the bodies; in order of id.
struct TermList {
    std::vector<int64_t> ids;
    std::vector<int32_t> counts;

    // The term's count in the body of `id` (1 for a short term), or -1 where it does not occur.
    int count(int64_t id) const {
        const auto it = std::lower_bound(ids.begin(), ids.end(), id);
        if (it == ids.end() || *it != id) return -1;
        return counts.empty() ? 1 : counts[static_cast<size_t>(it - ids.begin())];
    }
};

TermList term_list(sqlite3* db, const std::string& term, bool is_long) {
    if (!is_long) return {short_ids(db, fts_phrase(term)), {}};
    TermList list;
    Stmt s(db, "SELECT rowid, qf_counts(fts) FROM fts WHERE fts MATCH ? ORDER BY rowid;");
    if (!s.ok()) return list;
    s.bind(1, fts_phrase(term));
    while (s.step() == SQLITE_ROW) {
        int32_t n = 0;
        const std::string_view blob = s.blob_view(1);
        if (blob.size() >= sizeof n) std::memcpy(&n, blob.data(), sizeof n);
        list.ids.push_back(s.int64(0));
        list.counts.push_back(n);
    }
    return list;
}

}  // namespace

bool register_search_functions(sqlite3* db) {
    fts5_api* api = nullptr;
    Stmt s(db, "SELECT fts5(?1);");
    if (!s.ok()) return false;
    s.bind_pointer(1, &api, "fts5_api_ptr");
    s.step();
    if (!api) return false;
    fts5_tokenizer tok{short_create, short_delete, short_tokenize};
    return api->xCreateTokenizer(api, "qf_short", nullptr, &tok, nullptr) == SQLITE_OK &&
           api->xCreateFunction(api, "qf_counts", nullptr, counts_function, nullptr) == SQLITE_OK;
}

int64_t body_chars(std::string_view body) {
    int64_t chars = 0;
    for (size_t a = 0; a < body.size(); a += utf8_len_at(body.data() + a, body.size() - a)) ++chars;
    return chars;
}

bool Database::each_candidate(const query::Query& q, int64_t course_id, const std::string& ext,
                              const CandidateFn& fn) {
    if (q.empty()) return true;
    const bool pending = short_index_pending() > 0;
    const std::vector<std::string> terms = q.terms();
    std::string filters;
    if (course_id > 0) filters += " AND f.course_id = " + std::to_string(course_id);
    if (!ext.empty()) filters += " AND f.ext = ?";

    const IndexPlan plan = index_plan(q, terms, pending);
    const Sql docs = plan.exact ? Sql{} : doc_conditions(q, pending);
    const Sql names = name_conditions(q);
    // Only what ranking reads: the whole records of the hits kept are read after the cut.
    const std::string cols = "f.id,f.name,f.mtime";
    std::string sql;
    std::vector<std::string> params;
    if (plan.exact) {
        const char* lead = "files f";
        if (plan.lead == IndexPlan::Lead::fts) lead = "fts JOIN files f ON f.id=fts.rowid";
        if (plan.lead == IndexPlan::Lead::fts_short) lead = "fts_short JOIN files f ON f.id=fts_short.rowid";
        sql = "SELECT " + cols + ", " + plan.select + ", 1 FROM " + lead +
              " JOIN fts_short_docsize z ON z.id=f.id WHERE " + (plan.where.where.empty() ? "1" : plan.where.where) +
              filters + " UNION ALL ";
        params = plan.where.params;
        if (!ext.empty()) params.push_back(ext);
    } else if (!docs.where.empty()) {
        sql = "SELECT " + cols + ", d.body, NULL, NULL, 0, 0 FROM files f JOIN docs d ON d.file_id=f.id WHERE " +
              docs.where + filters + " UNION ALL ";
        params = docs.params;
        if (!ext.empty()) params.push_back(ext);
    }
    sql += "SELECT " + cols +
           ", NULL, NULL, NULL, 0, 0 FROM files f WHERE f.indexed=0 AND NOT EXISTS(SELECT 1 FROM docs x WHERE "
           "x.file_id=f.id) AND " +
           names.where + filters + ";";
    params.insert(params.end(), names.params.begin(), names.params.end());
    if (!ext.empty()) params.push_back(ext);

    Stmt s(db, sql);
    if (!s.ok()) {
        set_err("search");
        return false;
    }
    for (size_t i = 0; i < params.size(); ++i) s.bind(static_cast<int>(i + 1), params[i]);
    // Where the index leaves a body's counts unknown, the body is read: where
    // the name holds a short term (the short-term index does not tell the
    // columns apart), or the trigram index folds a character apart.
    const std::vector<int64_t> allowed =
        plan.short_filter.empty() ? std::vector<int64_t>{} : short_ids(db, plan.short_filter);
    const std::vector<int64_t> folded_apart = plan.exact ? short_ids(db, kFoldedApartExpr) : std::vector<int64_t>{};
    std::vector<FoldedNeedle> short_needles;
    for (size_t t : plan.short_terms) short_needles.emplace_back(terms[t]);
    std::vector<TermList> lists;
    for (const IndexPlan::Listed& l : plan.listed) {
        lists.push_back(term_list(db, terms[l.term], l.is_long));
        if (!l.is_long) short_needles.emplace_back(terms[l.term]);
    }
    auto mixed_hold = [&](int64_t id) {
        for (const std::vector<size_t>& clause : plan.mixed) {
            bool any = false;
            for (size_t k : clause) any = any || lists[k].count(id) >= 0;
            if (!any) return false;
        }
        return true;
    };
    Stmt body_of(db, "SELECT body FROM docs WHERE file_id=?;");
    int rc;
    Candidate c;
    while ((rc = s.step()) == SQLITE_ROW) {
        c.id = s.int64(0);
        // The plan's rows (the files found by their names alone are not).
        c.counted = s.int64(7) != 0;
        if (c.counted && ((!plan.short_filter.empty() && !holds(allowed, c.id)) || !mixed_hold(c.id))) continue;
        c.name = s.text_view(1);
        c.mtime = s.int64(2);
        c.body = s.text_view(3);
        if (c.counted) {
            bool read = holds(folded_apart, c.id);
            for (const FoldedNeedle& n : short_needles) read = read || n.find(c.name, 0) != std::string_view::npos;
            if (read) {
                body_of.reset();
                body_of.bind_int64(1, c.id);
                if (body_of.step() == SQLITE_ROW) {
                    c.body = body_of.text_view(0);
                    c.counted = false;
                }
            }
        }
        c.body_chars = c.counted ? body_chars_of_size(s.blob_view(4)) : body_chars(c.body);
        c.body_counts.assign(terms.size(), 0);
        if (c.counted) {
            const std::string_view blob = s.blob_view(5);
            for (size_t i = 0; i < plan.phrase_terms.size() && (i + 1) * 4 <= blob.size(); ++i) {
                int32_t n = 0;
                std::memcpy(&n, blob.data() + i * 4, 4);
                c.body_counts[plan.phrase_terms[i]] = n;
            }
            const int64_t flags = s.int64(6);
            for (size_t k = 0; k < plan.short_terms.size(); ++k)
                c.body_counts[plan.short_terms[k]] = static_cast<int>((flags >> k) & 1);
            for (size_t k = 0; k < lists.size(); ++k)
                c.body_counts[plan.listed[k].term] = std::max(0, lists[k].count(c.id));
        }
        if (!fn(c)) return true;
    }
    if (rc == SQLITE_DONE) return true;
    set_err("search");
    return false;
}

namespace {

// An open handle on one docs body, moved from row to row.
class BodyReader {
public:
    explicit BodyReader(sqlite3* db) : db_(db) {}
    ~BodyReader() { sqlite3_blob_close(blob_); }
    BodyReader(const BodyReader&) = delete;
    BodyReader& operator=(const BodyReader&) = delete;

    // Points at the body of `id`; false when there is none to read this way.
    bool seek(int64_t id) {
        if (blob_ && sqlite3_blob_reopen(blob_, id) == SQLITE_OK) return true;
        // A failed reopen leaves the handle unusable.
        sqlite3_blob_close(blob_);
        blob_ = nullptr;
        return sqlite3_blob_open(db_, "main", "docs", "body", id, 0, &blob_) == SQLITE_OK;
    }
    size_t size() const { return static_cast<size_t>(sqlite3_blob_bytes(blob_)); }
    // The first `n` bytes of the body, read from the pages that hold them alone.
    bool read(size_t n, std::string& out) {
        out.resize(n);
        return sqlite3_blob_read(blob_, out.data(), static_cast<int>(n), 0) == SQLITE_OK;
    }

private:
    sqlite3* db_;
    sqlite3_blob* blob_ = nullptr;
};

}  // namespace

bool Database::each_doc_body(const std::vector<int64_t>& ids, size_t prefix, const DocBodyFn& fn) {
    Stmt s(db, "SELECT body FROM docs WHERE file_id=?;");
    if (!s.ok()) return false;
    BodyReader reader(db);
    std::string buf;
    for (int64_t id : ids) {
        if (reader.seek(id)) {
            const size_t size = reader.size();
            const size_t first = std::min(size, prefix);
            if (reader.read(first, buf) && (fn(id, buf, first == size) || first == size)) continue;
            if (first < size && reader.read(size, buf)) {
                fn(id, buf, true);
                continue;
            }
        }
        // A body that is not text (or a failed read) goes the ordinary way.
        s.reset();
        s.bind_int64(1, id);
        if (s.step() == SQLITE_ROW) fn(id, s.text_view(0), true);
    }
    return true;
}

int64_t Database::short_index_pending() {
    Stmt s(db, "SELECT COUNT(*) FROM short_pending;");
    return s.ok() && s.step() == SQLITE_ROW ? s.int64(0) : 0;
}

bool Database::fill_short_index(const std::atomic<bool>& cancel, const std::function<void(int, int)>& progress) {
    const int64_t total = short_index_pending();
    int64_t done = 0;
    // Groups of a few documents hold the write lock briefly, so a stop or a
    // write of the UI thread waits for one group at most.
    const char* const kGroup =
        "BEGIN IMMEDIATE;"
        "CREATE TEMP TABLE IF NOT EXISTS short_group(file_id INTEGER PRIMARY KEY);"
        "DELETE FROM short_group;"
        "INSERT INTO short_group SELECT file_id FROM short_pending ORDER BY file_id LIMIT 64;"
        "INSERT INTO fts_short(rowid,name,body) SELECT d.file_id,d.name,d.body FROM docs d "
        "WHERE d.file_id IN (SELECT file_id FROM short_group);"
        "DELETE FROM short_pending WHERE file_id IN (SELECT file_id FROM short_group);"
        "COMMIT;";
    while (done < total) {
        if (cancel.load()) return false;
        if (!exec(kGroup)) {
            const std::string reason = err.str();
            exec("ROLLBACK;");
            err = reason;
            return false;
        }
        const int64_t left = short_index_pending();
        if (left == 0) break;
        done = total - left;
        if (progress) progress(static_cast<int>(done), static_cast<int>(total));
    }
    if (progress && total > 0) progress(static_cast<int>(total), static_cast<int>(total));
    return true;
}
