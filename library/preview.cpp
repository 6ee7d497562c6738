/*
 * Fills a Preview from the file's stored body: excerpts around the parsed query's terms, or the
 * text's start when none match.
 */
#include "library/preview.h"

#include "text/query.h"

Preview load_preview(Database& db, int64_t file_id, const std::string& query) {
    Preview p;
    p.file_id = file_id;
    p.query = query;
    const std::string body = db.get_doc_body(file_id);
    p.has_text = !body.empty();
    if (!p.has_text) return p;
    p.hits = hit_excerpts(body, query::parse(query).terms(), kPreviewWidth, kMaxPreviewHits);
    if (p.hits.empty()) p.start = make_snippet(body, {}, kPreviewWidth);
    return p;
}
