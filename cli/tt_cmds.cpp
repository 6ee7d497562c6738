// qf sheet, qf tt import/parse/show/sync/ics.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/json_out.h"
#include "core/calendar.h"
#include "core/dates.h"
#include "core/files.h"
#include "core/os.h"
#include "core/utf.h"
#include "sheet/xls.h"
#include "timetable/dates.h"
#include "timetable/edit.h"
#include "timetable/ics.h"
#include "timetable/import.h"
#include "timetable/weeks.h"

namespace {

// Parsed options for sheet and the tt commands: file is the input workbook, out the calendar file
// (empty means stdout), and week 0 means the current teaching week.
struct TtOpts {
    std::string file;
    std::string out;
    int week = 0;
    bool json = false;
};

// One cell on one line: tabs, line breaks and backslashes written as escapes.
std::string cell_text(const std::wstring& cell) {
    std::string out;
    // Escaping runs on the UTF-8 bytes: every byte of a multi-byte character is 0x80 or above, so
    // only the ASCII characters below can match. The backslash is doubled first, so a cell holding
    // the two characters \t prints as \\t, unlike a real tab, which prints as \t.
    for (char ch : u8(cell)) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += ch;
        }
    }
    return out;
}

int sheet_cmd(Cli&, const TtOpts& o) {
    xls::Sheet sheet;
    std::string err;
    // Only the first worksheet is read; a failure prints err and exits with 1.
    if (!xls::read_first_sheet(arg_path(o.file), sheet, err)) return fail(err);
    if (o.json) {
        print_json(sheet_json(sheet));
        return kExitOk;
    }
    for (const auto& row : sheet.rows) {
        std::string line;
        // A tab goes before every cell but the first; a row with no cells prints an empty line.
        for (size_t i = 0; i < row.size(); ++i) line += (i ? "\t" : "") + cell_text(row[i]);
        print_out(line);
    }
    return kExitOk;
}

// The course check that follows an import; where the desktop goes on to ask,
// the command line names the command that does it.
void print_course_check(Database& db) {
    // The stored entries, not the parse result: the names come in the stored order.
    std::vector<std::wstring> names = tt::course_names(db.tt_list_entries());
    // Names from the timetable that no stored course matches.
    std::vector<std::wstring> missing = tt::missing_names(names, db.list_courses());
    std::wstring check = tt::course_check_text(names, missing);
    // When there is nothing to report, neither the check nor the sync hint is printed.
    if (check.empty()) return;
    print_out(u8(check));
    // The hint goes to stderr only when courses are missing, keeping stdout to the report.
    if (!missing.empty()) print_err("qf: to create them: qf tt sync");
}

// The import stores the timetable first; log lines go to stderr, the report to stdout. The course
// check and the term-start prompt then read what was stored, so they must come after the import.
int tt_import_cmd(Cli& cli, const TtOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    tt::ImportResult result;
    std::string err;
    if (!tt::import_timetable(cli.db, arg_path(o.file), result, err, &g_cancel)) return fail(err);
    for (const std::string& line : tt::import_log_lines(result)) print_err(line);
    print_out(u8(tt::import_report(result)));
    print_course_check(cli.db);
    std::wstring prompt = tt::missing_start_text(cli.db.tt_term());
    if (!prompt.empty()) {
        print_out(u8(prompt));
        // The prompt itself goes to stdout; the command that answers it goes to stderr.
        print_err("qf: to set it: qf settings tt_start YYYY-MM-DD");
    }
    return kExitOk;
}

// Reads and reports the sheet without opening the database, so nothing is stored.
int tt_parse_cmd(Cli&, const TtOpts& o) {
    tt::ImportResult result;
    std::string err;
    if (!tt::read_timetable(arg_path(o.file), result, err)) return fail(err);
    if (o.json)
        print_json(import_result_json(result));
    else
        print_out(u8(tt::import_report(result)));
    return kExitOk;
}

int tt_show_cmd(Cli& cli, const TtOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    Database& db = cli.db;
    // An explicit --week wins; otherwise the week is worked out from the stored term and today's
    // date, so --week 3 always shows week 3.
    int week = o.week > 0 ? o.week : tt::term_week_of(db.tt_term(), u16(today_str()));
    std::vector<tt::TimeSlot> slots = db.tt_list_slots();
    // With no stored period times, the default slots label the periods.
    if (slots.empty()) slots = tt::default_slots();
    std::vector<tt::Entry> shown;
    for (const tt::Entry& e : db.tt_list_entries()) {
        // Entries with no valid day (1..7) or slot are never shown, so day_name below always gets
        // a real day.
        if (e.day < 1 || e.day > 7 || e.slot < 1) continue;
        if (tt::meets_in_week(e, week)) shown.push_back(e);
    }
    if (o.json) {
        print_json({{"week", week}, {"entries", list_json(shown, entry_json)}});
        return kExitOk;
    }
    print_out("week\t" + std::to_string(week));
    for (const tt::Entry& e : shown) {
        // The period shows its number unless a time slot with the same number exists; if several
        // match, the last one's text wins.
        std::string period = std::to_string(e.slot);
        for (const tt::TimeSlot& s : slots)
            if (s.slot == e.slot) period = u8(tt::slot_option(s));
        print_out(u8(day_name(e.day, DayForm::full)) + "\t" + period + "\t" + e.name + "\t" + e.teacher +
                  "\t" + e.place + "\t" + e.weeks);
    }
    return kExitOk;
}

// Creates each course the timetable names and the library lacks, printing each creation's log to
// stderr even when it fails. Exits 0 only if every one was created: with 3 missing and 2 created,
// it prints the done text for 2 and exits 1.
int tt_sync_cmd(Cli& cli, const TtOpts&) {
    if (!open_database(cli)) return kExitFailed;
    Database& db = cli.db;
    std::vector<std::wstring> missing =
        tt::missing_courses(db.tt_list_entries(), db.list_courses());
    if (missing.empty()) {
        print_out(u8(tt::sync_nothing_text()));
        return kExitOk;
    }
    tt::TermInfo term = db.tt_term();
    int created = 0;
    for (const std::wstring& name : missing) {
        std::string log;
        if (tt::create_course(db, term, name, log)) ++created;
        print_err(log);
    }
    if (created > 0) print_out(u8(tt::sync_done_text(created)));
    return created == static_cast<int>(missing.size()) ? kExitOk : kExitFailed;
}

int tt_ics_cmd(Cli& cli, const TtOpts& o) {
    if (!open_database(cli)) return kExitFailed;
    Database& db = cli.db;
    std::vector<tt::TimeSlot> slots = db.tt_list_slots();
    // The same fallback as show, so exported times match the printed periods.
    if (slots.empty()) slots = tt::default_slots();
    tt::IcsExport ics;
    std::string err;
    if (!tt::timetable_ics(db.tt_term(), db.tt_list_entries(), slots, os::now(), ics, err))
        return fail(err);
    // Entries left out of the calendar are named on stderr; the export still goes on.
    for (const std::string& name : ics.skipped)
        print_err("qf: 未写入日历（没有星期或节次时间）：" + name);
    if (o.out.empty()) {
        // The file's own CRLF line ends, not print_out's.
        fwrite(ics.text.data(), 1, ics.text.size(), stdout);
        // The exit code follows fflush, so a failed write to a closed pipe or full disk gives 1.
        return fflush(stdout) == 0 ? kExitOk : kExitFailed;
    }
    // No BOM: calendar programs read the first line as BEGIN:VCALENDAR.
    std::vector<uint8_t> bytes(ics.text.begin(), ics.text.end());
    // write_file_bin, since write_file_text would put EF BB BF before the text.
    if (!write_file_bin(arg_path(o.out), bytes)) return fail("无法写入日历文件：" + o.out);
    // The count is of exported course series, not of dated occurrences.
    print_out("已导出 " + std::to_string(ics.events) + " 个课程日程：" + o.out);
    return kExitOk;
}

}  // namespace

// Adds sheet at the top level and a tt group whose import, parse, show, ics and sync commands all
// bind into o.
void add_tt_commands(Cli& cli) {
    std::shared_ptr<TtOpts> o;
    CLI::App* sub = add_command(
        cli, &cli.app, "sheet",
        "Print the first worksheet of an .xls or .xlsx file, one row a line, cells separated by "
        "tabs (tab, line break and backslash inside a cell written \\t, \\n, \\\\)",
        sheet_cmd, o);
    sub->add_option("FILE", o->file, "Workbook")->required();
    sub->add_flag("--json", o->json, "The sheet as JSON: its name and its rows of cell texts");

    CLI::App* tt = cli.app.add_subcommand("tt", "The timetable from the academic office's sheet");
    // A bare "qf tt" is a usage error and prints the group's help.
    tt->require_subcommand(1);

    sub = add_command(cli, tt, "import",
                      "Read the timetable sheet, store it in place of the old one and print the "
                      "import report",
                      tt_import_cmd, o);
    sub->add_option("FILE", o->file, "Timetable .xls or .xlsx")->required();

    sub = add_command(cli, tt, "parse",
                      "Read the timetable sheet without storing anything: term facts, entries, "
                      "warnings",
                      tt_parse_cmd, o);
    sub->add_option("FILE", o->file, "Timetable .xls or .xlsx")->required();
    sub->add_flag("--json", o->json, "The parse result as JSON (info, entries, warnings)");

    sub = add_command(cli, tt, "show",
                      "The classes that meet in a teaching week (default: the current one): day, "
                      "period, name, teacher, place, weeks",
                      tt_show_cmd, o);
    // A positive week only; leaving it out keeps 0, which means the current week.
    sub->add_option("--week", o->week, "Teaching week")->check(CLI::PositiveNumber);
    sub->add_flag("--json", o->json, "The week and its entries as JSON");

    sub = add_command(cli, tt, "ics",
                      "Export the timetable as an iCalendar file (RFC 5545): one weekly series "
                      "a class, dated from the term start, in Asia/Shanghai time",
                      tt_ics_cmd, o);
    sub->add_option("--out", o->out, "Write to this file (default: standard output)");

    sub = add_command(cli, tt, "sync",
                      "Create the courses the timetable names and the library lacks, each with "
                      "its folders",
                      tt_sync_cmd, o);
}
