// qf: the headless front end over the core of Quillfolio.
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/app.h"
#include "core/os.h"
#include "core/utf.h"

namespace {

// The deepest command the user named, for the usage text after an error.
CLI::App* named_command(CLI::App* app) {
    for (CLI::App* sub : app->get_subcommands())
        if (sub->parsed()) return named_command(sub);
    return app;
}

// A search query may begin with an exclusion ("-实验 数据"), which the parser
// would take for an option. Every option of qf is an ASCII name, so a word
// after `search` that begins with one dash and holds a space, a quote or a
// non-ASCII byte is a query: a leading space keeps it one, and the query's
// reader drops that space again.
void keep_queries_apart(std::vector<std::string>& args) {
    size_t cmd = 1;
    while (cmd < args.size() && args[cmd].starts_with('-')) cmd += args[cmd] == "--db" ? 2 : 1;
    if (cmd >= args.size() || args[cmd] != "search") return;
    for (size_t i = cmd + 1; i < args.size(); ++i) {
        std::string& a = args[i];
        if (a.size() < 2 || a[0] != '-' || a[1] == '-') continue;
        const std::string& before = args[i - 1];
        if (before == "--course" || before == "--ext" || before == "--limit") continue;
        bool query = false;
        for (size_t k = 1; k < a.size(); ++k) {
            const auto c = static_cast<unsigned char>(a[k]);
            query = query || c >= 0x80 || c == ' ' || c == '"';
        }
        if (query) a.insert(a.begin(), ' ');
    }
}

int run(std::vector<std::string> args) {
    os::console_utf8();
    Cli cli;
    cli.app.name("qf");
    cli.app.description(std::string("Quillfolio (翎卷阁) ") + app_version() +
                        " without its window: the course library, search, archives and the "
                        "timetable on the command line, over the same database as the desktop "
                        "program.");
    cli.app.set_version_flag("--version", std::string("qf (翎卷阁 Quillfolio) ") + app_version(),
                             "Print the version and exit");
    cli.app.add_option("--db", cli.db_file, "Database file (default: the application's own)");
    cli.app.require_subcommand(1);
    cli.app.fallthrough();
    add_course_commands(cli);
    add_library_commands(cli);
    add_search_commands(cli);
    add_archive_commands(cli);
    add_tt_commands(cli);
    // Set after the commands so that only the program's own help carries it.
    cli.app.footer(
        "COURSE: a course id, or a course's exact name.\n"
        "Output is UTF-8; --json prints one JSON document of the records' fields.\n"
        "Exit codes: 0 success, 1 the operation failed (the reason on stderr), 2 usage error.\n"
        "Long work shows a progress bar on a terminal, else its log lines on stderr; Ctrl+C "
        "stops it as the desktop's stop button does.\n"
        "Run qf COMMAND --help for the options of each command.");

    keep_queries_apart(args);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    try {
        cli.app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp& e) {
        return cli.app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return cli.app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return cli.app.exit(e);
    } catch (const CLI::ParseError& e) {
        CLI::App* where = named_command(&cli.app);
        print_err("qf: " + std::string(e.what()));
        print_err(where->help());
        return kExitUsage;
    }
    if (!cli.run) return kExitUsage;
    install_stop_handler();
    return cli.run(cli);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(u8(argv[i]));
    return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv, argv + argc)); }
#endif
