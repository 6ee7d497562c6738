// PDF text extraction throughput of extract_text, the index's entry point,
// against poppler's pdftotext on the same PDFs, both run as one process per
// file: total PDF bytes over wall time for each, and the ratio ours/pdftotext
// of the times (below 1 is faster). Other work on the machine skews wall
// time, so user and system CPU time are shown too, and each figure is the
// best of three rounds.
//
// Usage: bench_pdf <folder>        every *.pdf under the folder
//        bench_pdf --one <file>    extracts one file and says how it went;
//                                  run under /usr/bin/time -v for peak memory
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/strings.h"
#include "core/utf.h"
#include "text/extract.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// What the index passes for every document.
constexpr uint64_t kIndexLimit = 2097152;
constexpr int kRounds = 3;

struct Pdf {
    std::string path;
    uint64_t size = 0;
};

struct Timing {
    double wall = 0;
    double user = 0;
    double sys = 0;
};

struct Tally {
    uint64_t text_bytes = 0;
    std::vector<std::string> failed;  // "name: reason"
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

struct Clocks {
    Clock::time_point wall;
    rusage self{};
    rusage children{};
};

Clocks read_clocks() {
    Clocks c;
    c.wall = Clock::now();
    getrusage(RUSAGE_SELF, &c.self);
    getrusage(RUSAGE_CHILDREN, &c.children);
    return c;
}

// Time spent since `start`, in this process or in its finished children.
Timing elapsed(const Clocks& start, bool children) {
    Clocks now = read_clocks();
    const rusage& a = children ? start.children : start.self;
    const rusage& b = children ? now.children : now.self;
    return {std::chrono::duration<double>(now.wall - start.wall).count(), seconds(b.ru_utime) - seconds(a.ru_utime),
            seconds(b.ru_stime) - seconds(a.ru_stime)};
}

std::vector<Pdf> find_pdfs(const fs::path& root) {
    std::vector<Pdf> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec), end;
         !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::string ext = lower_ascii(p.extension().string());
        if (ext == ".pdf" && fs::is_regular_file(p, ec)) out.push_back({p.string(), fs::file_size(p, ec)});
    }
    std::sort(out.begin(), out.end(), [](const Pdf& a, const Pdf& b) { return a.path < b.path; });
    return out;
}

// Untimed: the text extract_text gives and the files it gives none for.
Tally tally_ours(const std::vector<Pdf>& pdfs) {
    Tally t;
    for (const Pdf& p : pdfs) {
        ExtractResult r = extract_text(u16(p.path), "pdf", kIndexLimit);
        t.text_bytes += r.text.size();
        if (!r.ok) t.failed.push_back(fs::path(p.path).filename().string() + ": " + r.note);
    }
    return t;
}

// Runs a program with its output thrown away; true when it exits with 0
// (or, when `any_exit`, whenever it exits).
bool run_quiet(std::vector<std::string> args, bool any_exit) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && (any_exit || WEXITSTATUS(status) == 0);
}

std::string g_self;  // this program, which extracts one file with --one

void run_ours(const std::vector<Pdf>& pdfs) {
    for (const Pdf& p : pdfs) run_quiet({g_self, "--one", p.path}, true);
}

// Runs pdftotext on one file; `out` is where its text goes.
bool pdftotext(const std::string& in, const std::string& out) { return run_quiet({"pdftotext", "-q", in, out}, false); }

Tally run_pdftotext(const std::vector<Pdf>& pdfs) {
    Tally t;
    for (const Pdf& p : pdfs)
        if (!pdftotext(p.path, "/dev/null")) t.failed.push_back(fs::path(p.path).filename().string());
    return t;
}

// Untimed: how much text pdftotext gets out of the same files, so the two
// throughputs can be read against the amount of text each delivers.
uint64_t pdftotext_text_bytes(const std::vector<Pdf>& pdfs) {
    fs::path tmp = fs::temp_directory_path() / ("bench_pdf_" + std::to_string(getpid()) + ".txt");
    uint64_t total = 0;
    std::error_code ec;
    for (const Pdf& p : pdfs) {
        if (pdftotext(p.path, tmp.string())) {
            uint64_t n = fs::file_size(tmp, ec);
            if (!ec) total += n;
        }
    }
    fs::remove(tmp, ec);
    return total;
}

void keep_best(Timing& best, const Timing& t) {
    best.wall = std::min(best.wall, t.wall);
    best.user = std::min(best.user, t.user);
    best.sys = std::min(best.sys, t.sys);
}

void print_row(const char* name, const Timing& t, double mb) {
    std::printf("%-10s %9.3f %9.3f %9.3f %12.2f %12.2f\n", name, t.wall, t.user, t.sys, mb / t.wall,
                mb / (t.user + t.sys));
}

int bench_folder(const fs::path& root) {
    std::vector<Pdf> pdfs = find_pdfs(root);
    if (pdfs.empty()) {
        std::fprintf(stderr, "no PDF files under %s\n", root.string().c_str());
        return 1;
    }
    uint64_t total = 0;
    for (const Pdf& p : pdfs) total += p.size;
    const double mb = total / 1e6;
    std::printf("%zu PDF files, %llu bytes (%.2f MB)\n", pdfs.size(), static_cast<unsigned long long>(total), mb);

    const double inf = 1e300;
    Timing ours{inf, inf, inf}, theirs{inf, inf, inf};
    Tally theirs_tally;
    for (int round = 1; round <= kRounds; ++round) {
        Clocks start = read_clocks();
        run_ours(pdfs);
        Timing a = elapsed(start, true);
        start = read_clocks();
        theirs_tally = run_pdftotext(pdfs);
        Timing b = elapsed(start, true);
        std::printf("round %d: ours %.3f s wall %.3f s user, pdftotext %.3f s wall %.3f s user\n", round, a.wall,
                    a.user, b.wall, b.user);
        keep_best(ours, a);
        keep_best(theirs, b);
    }

    std::printf("\nbest of %d     wall s    user s     sys s   MB/s (wall)  MB/s (CPU)\n", kRounds);
    print_row("ours", ours, mb);
    print_row("pdftotext", theirs, mb);
    std::printf("ratio ours/pdftotext: %.3f by wall time, %.3f by CPU time (user+sys)\n", ours.wall / theirs.wall,
                (ours.user + ours.sys) / (theirs.user + theirs.sys));

    const Tally ours_tally = tally_ours(pdfs);
    std::printf("\ntext: ours %llu bytes (each file cut at %llu, as the index does), pdftotext %llu bytes\n",
                static_cast<unsigned long long>(ours_tally.text_bytes), static_cast<unsigned long long>(kIndexLimit),
                static_cast<unsigned long long>(pdftotext_text_bytes(pdfs)));
    for (const std::string& f : ours_tally.failed) std::printf("ours gave no text: %s\n", f.c_str());
    for (const std::string& f : theirs_tally.failed) std::printf("pdftotext failed: %s\n", f.c_str());
    return 0;
}

int extract_one(const std::string& path) {
    Clocks start = read_clocks();
    ExtractResult r = extract_text(u16(path), "pdf", kIndexLimit);
    Timing t = elapsed(start, false);
    std::error_code ec;
    uint64_t size = fs::file_size(path, ec);
    std::printf("%s: %llu bytes, ok %d, %llu bytes of text%s%s, %.3f s wall, %.3f s user\n", path.c_str(),
                static_cast<unsigned long long>(size), r.ok ? 1 : 0, static_cast<unsigned long long>(r.text.size()),
                r.note.empty() ? "" : ", ", r.note.c_str(), t.wall, t.user);
    return r.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--one") return extract_one(argv[2]);
    g_self = fs::canonical("/proc/self/exe").string();
    if (argc == 2) return bench_folder(argv[1]);
    std::fprintf(stderr, "usage: bench_pdf <folder> | bench_pdf --one <file.pdf>\n");
    return 2;
}
