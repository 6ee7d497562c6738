#include "library/search.h"

#include <algorithm>
#include <map>

#include "text/folded.h"

namespace {

constexpr double kK1 = 1.2;
// Length weighs more than BM25's usual 0.75: a question bank that mentions a
// word in every tenth question must not pass a lecture that is about it.
constexpr double kB = 0.9;
// Above what any count of body occurrences of one term can add (k1 + 1).
constexpr double kNameWeight = 3.0;

// The whole records of the hits kept after the cut, by id, through one statement.
std::map<int64_t, FileRow> kept_rows(Database& db, const std::vector<DocFigures>& found,
                                     const std::vector<size_t>& order) {
    std::vector<int64_t> ids;
    ids.reserve(order.size());
    for (size_t i : order) ids.push_back(found[i].file_id);
    std::map<int64_t, FileRow> rows;
    for (FileRow& r : db.get_files(ids)) rows.emplace(r.id, std::move(r));
    return rows;
}

}  // namespace

double relevance(const DocFigures& d, double average_chars) {
    const double norm = 1 - kB + kB * (average_chars > 0 ? static_cast<double>(d.body_chars) / average_chars : 1);
    double s = 0;
    for (size_t t = 0; t < d.in_body.size(); ++t) {
        const double tf = d.in_body[t];
        s += tf * (kK1 + 1) / (tf + kK1 * norm);
        if (t < d.in_name.size() && d.in_name[t] > 0) s += kNameWeight;
    }
    return s;
}

std::vector<size_t> rank_order(const std::vector<DocFigures>& docs, std::vector<double>& scores, size_t limit) {
    double total = 0;
    for (const DocFigures& d : docs) total += static_cast<double>(d.body_chars);
    const double average = docs.empty() ? 0 : total / static_cast<double>(docs.size());
    scores.resize(docs.size());
    std::vector<size_t> order(docs.size());
    for (size_t i = 0; i < docs.size(); ++i) {
        scores[i] = relevance(docs[i], average);
        order[i] = i;
    }
    // The order is total, so the best `limit` sorted alone are the whole order's first.
    const auto kept = order.begin() + static_cast<std::ptrdiff_t>(std::min(limit, order.size()));
    std::partial_sort(order.begin(), kept, order.end(), [&](size_t a, size_t b) {
        if (scores[a] != scores[b]) return scores[a] > scores[b];
        if (docs[a].mtime != docs[b].mtime) return docs[a].mtime > docs[b].mtime;
        return docs[a].file_id > docs[b].file_id;
    });
    order.erase(kept, order.end());
    return order;
}

namespace {

// The query made ready once for every candidate: the needle of each positive
// term (Query::terms order) and excluded one, which terms are short, and the
// terms of each clause.
struct Needles {
    std::vector<FoldedNeedle> in, out;
    std::vector<bool> is_short;
    std::vector<std::vector<size_t>> clauses;

    Needles(const query::Query& q, const std::vector<std::string>& terms) {
        in.reserve(terms.size());
        for (const std::string& t : terms) {
            in.emplace_back(t);
            is_short.push_back(query::char_count(t) < 3);
        }
        out.reserve(q.excluded.size());
        for (const std::string& x : q.excluded) out.emplace_back(x);
        for (const query::Clause& c : q.all) {
            clauses.emplace_back();
            for (const std::string& alt : c.any)
                clauses.back().push_back(static_cast<size_t>(std::find(terms.begin(), terms.end(), alt) - terms.begin()));
        }
    }
};

bool occurs(std::string_view text, const FoldedNeedle& key) { return key.find(text, 0) != std::string_view::npos; }

// Whether every clause has an alternative in the name or the body.
bool clauses_hold(const Needles& n, const DocFigures& d) {
    for (const std::vector<size_t>& c : n.clauses) {
        bool any = false;
        for (size_t t : c) any = any || d.in_name[t] + d.in_body[t] > 0;
        if (!any) return false;
    }
    return true;
}

// Whether a document satisfies the query, with its counts filled when it does.
bool text_matches(const Needles& n, std::string_view name, std::string_view body, DocFigures& d) {
    for (const FoldedNeedle& x : n.out)
        if (occurs(name, x) || occurs(body, x)) return false;
    d.in_name.assign(n.in.size(), 0);
    d.in_body.assign(n.in.size(), 0);
    for (size_t t = 0; t < n.in.size(); ++t) {
        d.in_name[t] = count_folded(name, n.in[t]);
        d.in_body[t] = count_folded(body, n.in[t]);
        // A term of one or two characters counts once, as the index tells it.
        if (n.is_short[t]) d.in_body[t] = std::min(d.in_body[t], 1);
    }
    d.body_chars = body_chars(body);
    return clauses_hold(n, d);
}

// The same for a document whose body the index has counted: `body_counts`
// per positive term; the name is checked and counted here.
bool counted_matches(const Needles& n, std::string_view name, const std::vector<int>& body_counts, int64_t chars,
                     DocFigures& d) {
    for (const FoldedNeedle& x : n.out)
        if (occurs(name, x)) return false;
    d.in_name.assign(n.in.size(), 0);
    for (size_t t = 0; t < n.in.size(); ++t) d.in_name[t] = count_folded(name, n.in[t]);
    d.in_body = body_counts;
    d.in_body.resize(n.in.size(), 0);
    d.body_chars = chars;
    return clauses_hold(n, d);
}

}  // namespace

std::vector<SearchHit> search_library(Database& db, const std::string& text, int64_t course_id,
                                      const std::string& ext, int limit, std::string* note) {
    std::vector<SearchHit> hits;
    const query::Query q = query::parse(text);
    if (note) *note = q.note;
    if (q.empty() || limit <= 0) return hits;
    const std::vector<std::string> terms = q.terms();

    // Every match is weighed before any is cut: only its figures are kept
    // here, the bodies are read again for the few excerpts shown.
    std::vector<DocFigures> found;
    std::vector<bool> has_body;
    const Needles needles(q, terms);
    DocFigures f;
    db.each_candidate(q, course_id, ext, [&](const Database::Candidate& c) {
        f.file_id = c.id;
        f.mtime = c.mtime;
        if (c.counted ? !counted_matches(needles, c.name, c.body_counts, c.body_chars, f)
                      : !text_matches(needles, c.name, c.body, f))
            return true;
        has_body.push_back(c.counted ? c.body_chars > 0 : !c.body.empty());
        found.push_back(f);
        return true;
    });
    std::vector<double> scores;
    const std::vector<size_t> order = rank_order(found, scores, static_cast<size_t>(limit));

    std::map<int64_t, FileRow> rows = kept_rows(db, found, order);
    std::map<int64_t, std::string> course_names;
    std::vector<int64_t> shown;
    hits.reserve(order.size());
    for (size_t i : order) {
        const DocFigures& d = found[i];
        auto r = rows.find(d.file_id);
        if (r == rows.end()) continue;  // removed since it was weighed
        FileRow& row = r->second;
        SearchHit h;
        h.file_id = d.file_id;
        h.course_id = row.course_id;
        auto it = course_names.find(h.course_id);
        if (it == course_names.end()) it = course_names.emplace(h.course_id, db.get_course(h.course_id).name).first;
        h.course_name = it->second;
        h.name = std::move(row.name);
        h.name_marks = term_ranges(h.name, terms);
        h.index_note = std::move(row.index_note);
        h.rel_path = std::move(row.rel_path);
        h.category = std::move(row.category);
        h.ext = std::move(row.ext);
        h.size = row.size;
        h.mtime = d.mtime;
        h.score = std::max(1, static_cast<int>(scores[i] * 100 + 0.5));
        for (int n : d.in_body) h.body_hit = h.body_hit || n > 0;
        if (has_body[i]) shown.push_back(h.file_id);
        hits.push_back(std::move(h));
    }
    // The bodies of the hits shown are read again, each only as far as its
    // excerpt needs: a window holding every term is mostly near the start.
    constexpr size_t kSnippetPrefixBytes = 4096;
    std::map<int64_t, Snippet> excerpts;
    db.each_doc_body(shown, kSnippetPrefixBytes, [&](int64_t id, std::string_view body, bool whole) {
        std::optional<Snippet> s = snippet_of_prefix(body, whole, terms, kSnippetWidth);
        if (s) excerpts[id] = std::move(*s);
        return s.has_value();
    });
    for (SearchHit& h : hits) {
        auto e = excerpts.find(h.file_id);
        Snippet s = e != excerpts.end() ? std::move(e->second) : make_snippet("(未建立正文索引)", terms, kSnippetWidth);
        h.snippet = std::move(s.text);
        h.marks = std::move(s.marks);
        h.page = s.page;
    }
    return hits;
}
