// qf index, search, extract.
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/json_out.h"
#include "core/dates.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/index_build.h"
#include "library/ocr_stage.h"
#include "library/search.h"
#include "text/extract.h"

namespace {


// Options filled by the parser for index, search and extract; query holds the search words for
// search and the document path for extract.
struct SearchOpts {
    std::string course;
    std::string query;
    std::string ext;
    // Default cap on hits; --limit replaces it and must be positive.
    int limit = 500;
    bool json = false;
    bool work = false;
};

// Resolves the course, then builds its index with two callbacks: one for per-document progress and
// one for recognition pages. The summary "indexed, n, total" goes to stdout on success and to
// stderr when cancelled.
int index_cmd(Cli& cli, const SearchOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    Course c;
    if (!find_course(cli.db, o.course, c)) return kExitFailed;
    Progress progress;
    int total_seen = 0;
    int n = build_index(cli.db, c, g_cancel, [&](const std::string& name, int done, int total) {
        total_seen = total;
        // With a total of 0 or less the bar shows 100 instead of dividing by zero; 3 done of 12
        // shows 25.
        progress.percent(total <= 0 ? 100 : done * 100 / total);
        progress.log(index_progress_line(done, total, name));
    }, [&](const std::string& name, int page, int pages) { progress.log(ocr_progress_line(page, pages, name)); });
    std::string last = progress.finish();
    if (!last.empty()) print_err(last);
    // Success depends only on the stop flag, not on how many documents were indexed.
    bool ok = !g_cancel;
    (ok ? print_out : print_err)("indexed\t" + std::to_string(n) + "\t" + std::to_string(total_seen));
    return ok ? kExitOk : kExitFailed;
}

int search_cmd(Cli& cli, const SearchOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    Course c;
    // Without --course, c stays default-built and its id goes to search_library unchanged.
    if (!o.course.empty() && !find_course(cli.db, o.course, c)) return kExitFailed;
    std::string note;
    // The extension is trimmed and lowered, so " PDF " filters the same as "pdf".
    std::vector<SearchHit> hits = search_library(cli.db, o.query, c.id, lower_ascii(trim(o.ext)), o.limit, &note);
    // The note goes to stderr so that stdout holds only hits or JSON.
    if (!note.empty()) print_err(note);
    if (o.json) {
        print_json(list_json(hits, hit_json));
        return kExitOk;
    }
    // One tab-separated line per hit, in the field order the command's description lists.
    for (const SearchHit& h : hits)
        print_out(h.name + "\t" + h.course_name + "\t" + h.category + "\t" +
                  format_size(static_cast<uint64_t>(h.size)) + "\t" + format_time(h.mtime) + "\t" +
                  h.rel_path + "\t" + h.snippet);
    return kExitOk;
}

// Opens no database: the path and its extension go straight to document_text, with the stop flag
// so Ctrl+C can end a long recognition.
int extract_cmd(Cli&, const SearchOpts& o) {
    std::wstring path = arg_path(o.query);
    ExtractResult r = document_text(path, u8(path_ext(path)), &g_cancel);
    // Printed before the success check, so a failed read still reports the work it spent.
    if (o.work) print_err("work\t" + std::to_string(r.work));
    if (!r.ok) return fail(r.note);
    // Recognised text carries a warning that its words may be wrong.
    if (!r.note.empty()) print_err(r.note);
    std::string text = r.text;
    if (text.back() != '\n') text += '\n';
    fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

}  // namespace

// Registers index, search and extract as top-level commands, each binding its arguments into o.
void add_search_commands(Cli& cli) {
    std::shared_ptr<SearchOpts> o;
    CLI::App* sub = add_command(
        cli, &cli.app, "index",
        "Extract the text of the course's unindexed documents into the full-text index", index_cmd, o);
    sub->add_option("COURSE", o->course, "Course id or exact name")->required();

    sub = add_command(cli, &cli.app, "search",
                      "Find files by words in their text or name: name, course, category, size, "
                      "time, relative path, snippet",
                      search_cmd, o);
    sub->add_option("QUERY", o->query, "Words to find, all of them: \"a phrase\", -excluded, a OR b")->required();
    sub->add_option("--course", o->course, "Only this course (id or exact name)");
    sub->add_option("--ext", o->ext, "Only this extension, e.g. pdf");
    sub->add_option("--limit", o->limit, "Most files to fetch (default 500)")
        ->check(CLI::PositiveNumber);
    sub->add_flag("--json", o->json, "One JSON array of search hits");

    sub = add_command(cli, &cli.app, "extract",
                      "Print the text the index would store for a file, a scan's or picture's as "
                      "the recogniser reads it; its note goes to stderr, and without text the "
                      "exit code is 1",
                      extract_cmd, o);
    sub->add_option("FILE", o->query, "Document")->required();
    sub->add_flag("--work", o->work, "Also print the units of work the reading spent to stderr");
}
