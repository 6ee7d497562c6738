// qf archive, export.
#include <memory>
#include <string>

#include "cli/commands.h"
#include "core/files.h"
#include "core/os.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/course_archive.h"
#include "library/course_folder.h"

namespace {

struct ArchiveOpts {
    std::string course;
    std::string out;
};

// Converts a path to its native form and then to UTF-8, which is how every path is shown on
// stdout.
std::string shown(const std::wstring& path) { return u8(os::native_path(path)); }

int archive_cmd(Cli& cli, const ArchiveOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    Course c;
    if (!find_course(cli.db, o.course, c)) return kExitFailed;
    std::string typed = trim(o.out);
    // An --out made only of blanks is treated as absent, so the archive goes to archive_out_dir.
    std::wstring out = typed.empty() ? archive_out_dir(cli.db, c) : arg_path(typed);
    if (!make_dirs(out)) return fail(archive_mkdir_failed_text(out));
    Progress progress;
    ArchiveResult r = archive_course(cli.db, c, out, g_cancel, progress.log_fn());
    // finish() returns the last log line, which was held back. It is printed to stderr even on
    // success, before the result lines go to stdout.
    std::string last = progress.finish();
    if (!last.empty()) print_err(last);
    if (!r.ok) return fail(archive_error_log(r.error));
    for (const std::string& w : r.warnings) print_err(w);
    // Skipped files get a header line, then one indented relative path per line, all on stderr.
    if (!r.skipped.empty()) {
        print_err(archive_skipped_line(r));
        for (const std::string& rel : r.skipped) print_err("  " + rel);
    }
    // On success stdout gets exactly three lines, in this order: the archive path, the file count
    // and the archive's SHA-256. Scripts can read them by position.
    print_out(shown(r.zip_path));
    print_out(std::to_string(r.file_count));
    print_out(r.zip_sha256);
    return kExitOk;
}

int export_cmd(Cli& cli, const ArchiveOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    Course c;
    if (!find_course(cli.db, o.course, c)) return kExitFailed;
    std::string typed = trim(o.out);
    std::wstring out;
    // Unlike archive, an --out that is typed but blank leaves out empty, and the command fails
    // with kExportBadFolder instead of using the default folder.
    if (o.out.empty())
        out = export_out_dir(cli.db, c);
    else if (!typed.empty())
        out = arg_path(typed);
    if (out.empty() || !make_dirs(out)) return fail(kExportBadFolder);
    std::wstring md, csv, html;
    std::string error;
    // On success export_manifests fills in the paths of the three manifests. On failure it fills
    // in error, which is printed as is.
    if (!export_manifests(cli.db, c, out, md, csv, html, error)) return fail(error);
    print_err(export_done_log(out));
    print_out(shown(md));
    print_out(shown(csv));
    print_out(shown(html));
    return kExitOk;
}

}  // namespace

void add_archive_commands(Cli& cli) {
    const char* out_help = "Output folder (default: the out_dir setting, else the course's 归档 folder)";
    // add_command replaces o with a fresh record before any option is bound. This gives archive
    // and export separate records even though they share this variable.
    std::shared_ptr<ArchiveOpts> o;
    CLI::App* sub = add_command(
        cli, &cli.app, "archive",
        "Pack the course into one ZIP archive with its manifests and SHA-256 list, and write them "
        "beside it; prints the archive path, the file count and the archive's SHA-256, and names "
        "the files left out on stderr",
        archive_cmd, o);
    sub->add_option("COURSE", o->course, "Course id or exact name")->required();
    sub->add_option("--out", o->out, out_help);

    sub = add_command(cli, &cli.app, "export",
                      "Write the course's manifests (Markdown, CSV, HTML); prints their paths",
                      export_cmd, o);
    sub->add_option("COURSE", o->course, "Course id or exact name")->required();
    sub->add_option("--out", o->out, out_help);
}
