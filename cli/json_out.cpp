#include "cli/json_out.h"

#include "cli/cli_common.h"
#include "core/utf.h"

using json = nlohmann::ordered_json;

json course_json(const Course& c) {
    return {{"id", c.id},           {"name", c.name},         {"term", c.term},
            {"teacher", c.teacher}, {"end_date", c.end_date}, {"status", c.status},
            {"root_path", c.root_path}, {"note", c.note},     {"created_at", c.created_at},
            {"hw_count", c.hw_count}};
}

json file_json(const FileRow& f) {
    return {{"id", f.id},         {"course_id", f.course_id}, {"rel_path", f.rel_path},
            {"name", f.name},     {"ext", f.ext},             {"category", f.category},
            {"status", f.status}, {"tags", f.tags},           {"sha256", f.sha256},
            {"size", f.size},     {"mtime", f.mtime},         {"indexed", f.indexed},
            {"index_note", f.index_note}};
}

json hit_json(const SearchHit& h) {
    // Byte offset and length of each term inside the snippet.
    json marks = json::array();
    // Each mark is a two-element array [start, length], not an object.
    for (const Mark& m : h.marks) marks.push_back({m.start, m.length});
    return {{"file_id", h.file_id},   {"course_id", h.course_id}, {"course_name", h.course_name},
            {"name", h.name},         {"rel_path", h.rel_path},   {"category", h.category},
            {"ext", h.ext},           {"snippet", h.snippet},     {"size", h.size},
            {"mtime", h.mtime},       {"score", h.score},         {"body_hit", h.body_hit},
            {"marks", marks},         {"page", h.page}};
}

json assignment_json(const Assignment& a) {
    return {{"id", a.id},         {"course_id", a.course_id}, {"seq", a.seq},
            {"title", a.title},   {"due_date", a.due_date},   {"status", a.status},
            {"note", a.note},     {"linked_file_id", a.linked_file_id}};
}

json entry_json(const tt::Entry& e) {
    return {{"id", e.id},         {"day", e.day},       {"slot", e.slot},
            {"name", e.name},     {"teacher", e.teacher}, {"place", e.place},
            {"weeks", e.weeks},   {"week_bits", e.week_bits}, {"note", e.note}};
}

json slot_json(const tt::TimeSlot& s) {
    return {{"slot", s.slot}, {"name", s.name}, {"start", s.start}, {"end", s.end}};
}

json term_json(const tt::TermInfo& t) {
    return {{"term", t.term},   {"start", t.start},     {"weeks", t.weeks},
            {"class_name", t.class_name}, {"major", t.major}, {"college", t.college}};
}

json import_result_json(const tt::ImportResult& r) {
    json warnings = json::array();
    for (const tt::ParseWarning& w : r.warnings)
        warnings.push_back({{"row", w.row}, {"col", w.col}, {"message", u8(w.message)}});
    // The term info is an object, the entries are an array of entry_json objects, and the warnings
    // are an array.
    return {{"info", term_json(r.info)}, {"entries", list_json(r.entries, entry_json)},
            {"warnings", warnings}};
}

json sheet_json(const xls::Sheet& s) {
    json rows = json::array();
    // Each row becomes an array of strings and keeps its own number of cells.
    for (const auto& row : s.rows) {
        json cells = json::array();
        for (const std::wstring& cell : row) cells.push_back(u8(cell));
        rows.push_back(cells);
    }
    return {{"name", u8(s.name)}, {"rows", rows}};
}

void print_json(const json& doc) {
    print_out(doc.dump(2, ' ', false, json::error_handler_t::replace));
}
