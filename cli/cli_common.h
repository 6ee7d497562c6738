// What every command of qf shares: the parsed command line, the database
// (opened only by the commands that need it), the Ctrl+C stop flag, finding a
// course from the command line, output on stdout/stderr, and the progress
// display of long work.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "library/callbacks.h"
#include "store/db.h"

// Exit codes: success, the operation failed, the command line was wrong.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct Cli;
using CommandFn = std::function<int(Cli&)>;

struct Cli {
    CLI::App app;
    std::string db_file;     // --db; empty means default_db_path()
    CommandFn run;           // set by the callback of the chosen command
    Database db;
};

// Set by Ctrl+C; long work reads it as the desktop's tasks read the stop pill.
extern std::atomic<bool> g_cancel;
void install_stop_handler();

// Makes `sub` run `fn` once the whole command line has been parsed.
void on_run(CLI::App* sub, Cli& cli, CommandFn fn);

// A sub-command of `parent` that runs fn with its own options record, which
// `opts` receives for binding the command's arguments.
template <class Opts>
CLI::App* add_command(Cli& cli, CLI::App* parent, const char* name, const std::string& help,
                      int (*fn)(Cli&, const Opts&), std::shared_ptr<Opts>& opts) {
    opts = std::make_shared<Opts>();
    CLI::App* sub = parent->add_subcommand(name, help);
    std::shared_ptr<Opts> o = opts;
    on_run(sub, cli, [o, fn](Cli& c) { return fn(c, *o); });
    return sub;
}

// Opens --db (or the default database); prints the reason and returns false
// when it cannot be opened.
bool open_database(Cli& cli);

// COURSE on the command line: the decimal id of a stored course, else the
// exact name of one course. Prints why and returns false when none fits.
bool find_course(Database& db, const std::string& text, Course& out);

// UTF-8 text and a line end to stdout or stderr; "\r\n" become "\n".
void print_out(const std::string& text);
void print_err(const std::string& text);
// Prints the reason to stderr and gives kExitFailed.
int fail(const std::string& reason);

// Paths from the command line as the core takes them: wide, absolute.
std::wstring arg_path(const std::string& arg);

// Log lines and percentages of one long operation. On a terminal they drive
// a one-line progress bar on stderr; otherwise each line goes to stderr as
// it comes. The last line is held back: finish() returns it, since it is
// the operation's summary.
class Progress {
public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void log(const std::string& line);
    void percent(int p);
    LogFn log_fn();
    ProgressFn progress_fn();
    // Clears the bar and returns the last line (empty when there was none).
    std::string finish();
    // A line with the "[错误] " mark went by.
    bool saw_error() const { return saw_error_; }

private:
    void draw();
    void clear_bar();

    bool tty_ = false;
    bool finished_ = false;
    bool saw_error_ = false;
    int percent_ = -1;
    size_t drawn_ = 0;   // columns of the bar currently on screen
    std::string pending_;
    std::string caption_;
};
