/*
 * Provides the shared command-line helpers. Ctrl+C sets g_cancel, which long work polls. Lines go
 * to stdout or stderr with "\r\n" normalised and a flush after each one. The database path and the
 * COURSE argument are resolved into an open Database and a Course. Progress has two modes: on a
 * terminal it redraws a one-line bar on stderr with carriage returns; otherwise it prints log
 * lines one step behind, keeping the newest as the summary that finish() returns. draw and
 * clear_bar share drawn_, the width now on screen, so a shorter redraw or a clear blanks exactly
 * what was there.
 */
#include "cli/cli_common.h"

#include <csignal>
#include <cstdio>

#include "core/ascii.h"
#include "core/os.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/import.h"

std::atomic<bool> g_cancel{false};

namespace {

constexpr size_t kBarCells = 24;
constexpr size_t kCaptionColumns = 44;

// The first Ctrl+C only raises the flag. Resetting SIGINT to its default action lets a second
// Ctrl+C terminate the process.
extern "C" void on_interrupt(int) {
    g_cancel = true;
    // A second Ctrl+C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

void write_line(FILE* f, const std::string& text) {
    std::string s = text;
    replace_all(s, "\r\n", "\n");
    s += '\n';
    fwrite(s.data(), 1, s.size(), f);
    // Each line is flushed at once, so output shows up immediately even when the stream is
    // buffered.
    fflush(f);
}

// Terminal columns of one code point: wide for East Asian scripts.
size_t columns_of(char32_t cp) { return cp >= 0x1100 ? 2 : 1; }

// The longest start of a UTF-8 text that fits in `limit` columns, and its width.
std::string fit_columns(const std::string& text, size_t limit, size_t& width) {
    // Widths are counted per UTF-16 unit. For example, with "ab中" and a limit of 3: a gives 1, b
    // gives 2, and 中 would make 4, so the loop stops and returns "ab" with a width of 2.
    std::wstring w = u16(text);
    std::wstring out;
    width = 0;
    for (wchar_t c : w) {
        // Line breaks and tabs become spaces so that the caption stays on the bar's single line.
        if (c == L'\n' || c == L'\r' || c == L'\t') c = L' ';
        size_t cw = columns_of(static_cast<char32_t>(c));
        // A high surrogate counts for its pair; the low one adds nothing.
        if (c >= 0xDC00 && c <= 0xDFFF) cw = 0;
        // Stops at the first unit that does not fit, and never skips ahead to a narrower one.
        if (width + cw > limit) break;
        width += cw;
        out += c;
    }
    return u8(out);
}

}  // namespace

void install_stop_handler() { std::signal(SIGINT, on_interrupt); }

void on_run(CLI::App* sub, Cli& cli, CommandFn fn) {
    // Only stores fn in cli.run. The command runs later, once parsing is done, so cli is captured
    // by reference and must outlive the parse.
    sub->callback([&cli, fn] { cli.run = fn; });
}

bool open_database(Cli& cli) {
    std::wstring path = cli.db_file.empty() ? default_db_path() : arg_path(cli.db_file);
    if (cli.db.open(path)) {
        // After a successful open, recover_imports runs before the command touches the database.
        // Its messages go to stderr.
        recover_imports(cli.db, [](const std::string& line) { print_err(line); });
        return true;
    }
    // Failure prints the path in native form and the database's reason, on two lines.
    print_err("qf: " + u8(os::native_path(path)) + "\n" + cli.db.err);
    return false;
}

bool find_course(Database& db, const std::string& text, Course& out) {
    // At most 18 digits keeps stoll below its overflow limit. A numeric text that matches no
    // stored id falls through to the name search, so a course named "42" is still found.
    if (text.size() <= 18 && all_digits(text)) {  // an id fits in 63 bits
        Course c = db.get_course(std::stoll(text));
        if (c.id != 0) {
            out = c;
            return true;
        }
    }
    int matches = 0;
    for (const Course& c : db.list_courses()) {
        if (c.name != text) continue;
        // Keeps the first match but goes on counting, so a name shared by several courses is
        // reported instead of one of them being picked.
        if (++matches == 1) out = c;
    }
    if (matches == 1) return true;
    if (matches == 0)
        print_err("qf: no course with the id or name \"" + text + "\"");
    else
        print_err("qf: " + std::to_string(matches) + " courses are named \"" + text +
                  "\"; give the id (qf course list)");
    return false;
}

void print_out(const std::string& text) { write_line(stdout, text); }

void print_err(const std::string& text) { write_line(stderr, text); }

int fail(const std::string& reason) {
    print_err(reason);
    return kExitFailed;
}

std::wstring arg_path(const std::string& arg) { return os::full_path(u16(arg)); }

Progress::Progress() : tty_(os::stderr_is_terminal()) {}

Progress::~Progress() { finish(); }

void Progress::log(const std::string& line) {
    // The error mark is noted in both modes, and finish_work-style callers read it through
    // saw_error().
    if (line.rfind("[错误] ", 0) == 0) saw_error_ = true;
    if (tty_) {
        // Marked lines (errors, stops) stay on screen above the bar; they
        // are shown already, so none of them is held back as the summary.
        if (!line.empty() && line[0] == '[') {
            clear_bar();
            print_err(line);
            // The line is already on screen, so finish() must not return it again.
            pending_.clear();
        } else {
            pending_ = line;
        }
        caption_ = line;
        draw();
        return;
    }
    // Off a terminal, output lags by one line. With lines A, B and C, A and B are printed as B and
    // C arrive, and C is left for finish().
    if (!pending_.empty()) print_err(pending_);
    pending_ = line;
}

void Progress::percent(int p) {
    // Values are clamped to 0..100. An unchanged value causes no redraw.
    p = p < 0 ? 0 : (p > 100 ? 100 : p);
    if (p == percent_) return;
    percent_ = p;
    if (tty_) draw();
}

LogFn Progress::log_fn() {
    // The lambda captures this, so the Progress must outlive every call of the returned function.
    return [this](const std::string& line) { log(line); };
}

ProgressFn Progress::progress_fn() {
    return [this](int p) { percent(p); };
}

std::string Progress::finish() {
    // A second call returns an empty string and draws nothing, so the destructor after an explicit
    // finish() is harmless.
    if (finished_) return std::string();
    finished_ = true;
    if (tty_) clear_bar();
    return pending_;
}

void Progress::draw() {
    std::string bar = "\r";
    size_t width = 0;
    if (percent_ >= 0) {
        // At 50%, this gives 24*50/100 = 12 '#' cells and 12 '-' cells.
        size_t full = kBarCells * static_cast<size_t>(percent_) / 100;
        bar += "[" + std::string(full, '#') + std::string(kBarCells - full, '-') + "] ";
        std::string pct = std::to_string(percent_) + "% ";
        // The percentage is padded to 5 characters, so "5% " becomes "  5% " and the caption
        // starts in the same column at every value.
        if (pct.size() < 5) pct.insert(0, 5 - pct.size(), ' ');
        bar += pct;
        // The 24 cells plus the two brackets and a space make 27 columns, before the percentage.
        width = kBarCells + 3 + pct.size();
    }
    size_t cap_width = 0;
    bar += fit_columns(caption_, kCaptionColumns, cap_width);
    width += cap_width;
    // Spaces overwrite whatever is left of a longer previous draw.
    if (width < drawn_) bar += std::string(drawn_ - width, ' ');
    drawn_ = width;
    fwrite(bar.data(), 1, bar.size(), stderr);
    fflush(stderr);
}

void Progress::clear_bar() {
    // Nothing has been drawn off a terminal, so this never writes there.
    if (drawn_ == 0) return;
    std::string blank = "\r" + std::string(drawn_, ' ') + "\r";
    fwrite(blank.data(), 1, blank.size(), stderr);
    fflush(stderr);
    drawn_ = 0;
}
