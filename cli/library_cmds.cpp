// qf import, scan, files, dupes, hw, remind.
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/json_out.h"
#include "core/dates.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/assignments.h"
#include "library/duplicates.h"
#include "library/import.h"
#include "library/reminders.h"
#include "library/scan.h"

namespace {

// One record per sub-command. args holds PATH for import and the LINE words for hw.
struct LibOpts {
    std::string course;
    std::vector<std::string> args;   // PATH... of import, LINE of hw
    std::string category;
    bool json = false;
    // Only remind reads days; --days 0 is allowed by its check.
    int days = 14;
};

// Prints the summary line of long work: on stdout when the work went
// through, on stderr when it failed or was stopped.
int finish_work(Progress& progress, bool ok) {
    std::string summary = progress.finish();
    // Even if the caller reports success, an "[错误] " line or a Ctrl+C turns the result into
    // failure. scan passes true, yet a stopped scan exits 1 and its summary goes to stderr.
    ok = ok && !progress.saw_error() && !g_cancel;
    if (!summary.empty()) (ok ? print_out : print_err)(summary);
    return ok ? kExitOk : kExitFailed;
}

int import_cmd(Cli& cli, const LibOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    Course c;
    if (!find_course(cli.db, o.course, c)) return kExitFailed;
    std::vector<std::wstring> paths;
    // Paths are made absolute first. expand_import_paths then turns folders into the files inside
    // them.
    for (const std::string& a : o.args) paths.push_back(arg_path(a));
    std::vector<std::wstring> files = expand_import_paths(paths);
    // This check runs before any Progress exists, so no bar is drawn for an empty import.
    if (files.empty()) return fail("qf: no files to import");
    Progress progress;
    ImportCounts n = import_files(cli.db, files, c, g_cancel, progress.log_fn(), progress.progress_fn());
    // A single failed file is enough to give exit code 1.
    return finish_work(progress, n.failed == 0);
}

int scan_cmd(Cli& cli, const LibOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    Course c;
    if (!find_course(cli.db, o.course, c)) return kExitFailed;
    Progress progress;
    scan_course(cli.db, c, g_cancel, progress.log_fn());
    return finish_work(progress, true);
}

int files_cmd(Cli& cli, const LibOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    Course c;
    if (!find_course(cli.db, o.course, c)) return kExitFailed;
    // Without --category, category is empty and is passed to list_files as is.
    std::vector<FileRow> files = cli.db.list_files(c.id, o.category);
    if (o.json) {
        print_json(list_json(files, file_json));
        return kExitOk;
    }
    for (const FileRow& f : files)
        print_out(f.name + "\t" + f.category + "\t" + format_size(static_cast<uint64_t>(f.size)) +
                  "\t" + format_time(f.mtime) + "\t" + f.status + "\t" + f.rel_path);
    return kExitOk;
}

int dupes_cmd(Cli& cli, const LibOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    Course c;
    // Without COURSE, c stays default-constructed, and its id goes to find_duplicates for the
    // library-wide search.
    if (!o.course.empty() && !find_course(cli.db, o.course, c)) return kExitFailed;
    print_out(duplicates_text(cli.db.find_duplicates(c.id)));
    return kExitOk;
}

int hw_cmd(Cli& cli, const LibOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    Course c;
    if (!find_course(cli.db, o.course, c)) return kExitFailed;
    std::string line;
    // The LINE words are joined with single spaces, so a title can be typed without quotes.
    for (const std::string& a : o.args) line += (line.empty() ? "" : " ") + a;
    Assignment a;
    // An empty or unparseable LINE prints the assignment list and exits 0; it is not treated as an
    // error.
    if (!parse_assignment_input(u16(line), c.id, a)) {
        print_out(assignments_text(cli.db, c));
        return kExitOk;
    }
    // save_assignment returns the text to print.
    print_out(save_assignment(cli.db, c, a));
    return kExitOk;
}

int remind_cmd(Cli& cli, const LibOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    // Collects the reminders due within o.days days, plus those already overdue.
    std::vector<Reminder> reminders = collect_reminders(cli.db, o.days);
    print_out(reminders_text(cli.db, reminders, cli.db.list_courses()));
    return kExitOk;
}

}  // namespace

void add_library_commands(Cli& cli) {
    std::shared_ptr<LibOpts> o;
    CLI::App* sub = add_command(
        cli, &cli.app, "import",
        "Copy files into the course, each into the sub-folder of its category, and record them; "
        "folders are expanded as a drop on the window is",
        import_cmd, o);
    sub->add_option("COURSE", o->course, "Course id or exact name")->required();
    // One or more paths are required.
    sub->add_option("PATH", o->args, "Files and folders")->required();

    sub = add_command(cli, &cli.app, "scan",
                      "Bring the library in step with the course folder: new, changed and "
                      "removed files",
                      scan_cmd, o);
    sub->add_option("COURSE", o->course, "Course id or exact name")->required();

    sub = add_command(cli, &cli.app, "files",
                      "List the course's files: name, category, size, time, status, relative path",
                      files_cmd, o);
    sub->add_option("COURSE", o->course, "Course id or exact name")->required();
    sub->add_option("--category", o->category, "Only this category (课件, 作业, 草稿, 参考文献, 归档, 未分类)");
    sub->add_flag("--json", o->json, "One JSON array of file records");

    sub = add_command(cli, &cli.app, "dupes",
                      "Files with identical content, in one course or (without COURSE) the "
                      "whole library",
                      dupes_cmd, o);
    // The only command where COURSE is optional.
    sub->add_option("COURSE", o->course, "Course id or exact name");

    sub = add_command(cli, &cli.app, "hw",
                      "The course's assignment list; with LINE (\"SEQ TITLE DUE STATUS\") saves "
                      "that assignment as the assignment form does",
                      hw_cmd, o);
    sub->add_option("COURSE", o->course, "Course id or exact name")->required();
    // Optional. Without it, hw only lists the assignments.
    sub->add_option("LINE", o->args, "Number, title, due date (YYYY-MM-DD) and state");

    sub = add_command(cli, &cli.app, "remind",
                      "Assignments and course ends due soon or overdue, and missing assignments",
                      remind_cmd, o);
    // NonNegativeNumber accepts 0 and rejects negative values during parsing.
    sub->add_option("--days", o->days, "Days ahead (default 14)")->check(CLI::NonNegativeNumber);
}
