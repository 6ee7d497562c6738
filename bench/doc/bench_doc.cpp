// Word 97–2003 text extraction throughput of extract_text against antiword
// and catdoc, each run once per file on the same .doc files: total bytes
// over time for each, in one run, with the ratios. Each figure is the best
// of three rounds; CPU time (user + system, the tools' as children) is shown
// beside wall time because other work on the machine skews the latter.
//
// Usage: bench_doc <folder>   every *.doc under the folder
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

constexpr uint64_t kIndexLimit = 2097152;  // what the index passes
constexpr int kRounds = 3;

struct Time {
    double wall = 1e300;
    double cpu = 1e300;
};

double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Runs fn once and keeps the better wall and CPU figures in best.
template <class Fn>
void time_round(Time& best, bool children, Fn fn) {
    const int who = children ? RUSAGE_CHILDREN : RUSAGE_SELF;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds(who);
    fn();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best.wall = std::min(best.wall, wall);
    best.cpu = std::min(best.cpu, cpu_seconds(who) - c0);
}

// Runs a reference tool on one file, its output to /dev/null.
bool run_tool(const std::string& tool, const std::vector<std::string>& opts, const std::string& file) {
    std::vector<std::string> args{tool};
    args.insert(args.end(), opts.begin(), opts.end());
    args.push_back(file);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void print_row(const char* name, const Time& t, double mb) {
    std::printf("%-9s %9.3f %9.3f %12.2f %12.2f\n", name, t.wall, t.cpu, mb / t.wall, mb / t.cpu);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_doc <folder>\n");
        return 2;
    }
    std::vector<std::string> files;
    uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(argv[1], ec), end; !ec && it != end; it.increment(ec)) {
        if (lower_ascii(it->path().extension().string()) != ".doc") continue;
        files.push_back(it->path().string());
        total += fs::file_size(it->path(), ec);
    }
    if (files.empty()) {
        std::fprintf(stderr, "no .doc files under %s\n", argv[1]);
        return 1;
    }
    std::sort(files.begin(), files.end());
    const double mb = total / 1e6;
    std::printf("%zu .doc files, %.2f MB\n", files.size(), mb);

    Time ours, antiword, catdoc;
    uint64_t text = 0;
    size_t failed = 0, antiword_failed = 0, catdoc_failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        text = 0;
        failed = antiword_failed = catdoc_failed = 0;
        time_round(ours, false, [&] {
            for (const auto& f : files) {
                ExtractResult r = extract_text(u16(f), "doc", kIndexLimit);
                text += r.text.size();
                failed += r.ok ? 0 : 1;
            }
        });
        time_round(antiword, true, [&] {
            for (const auto& f : files) antiword_failed += run_tool("antiword", {"-m", "UTF-8.txt"}, f) ? 0 : 1;
        });
        time_round(catdoc, true, [&] {
            for (const auto& f : files) catdoc_failed += run_tool("catdoc", {"-d", "utf-8"}, f) ? 0 : 1;
        });
    }
    std::printf("\nbest of %d    wall s     CPU s  MB/s (wall)   MB/s (CPU)\n", kRounds);
    print_row("ours", ours, mb);
    print_row("antiword", antiword, mb);
    print_row("catdoc", catdoc, mb);
    std::printf("ours/antiword time ratio: %.3f by wall time, %.3f by CPU time\n", ours.wall / antiword.wall,
                ours.cpu / antiword.cpu);
    std::printf("ours/catdoc time ratio:   %.3f by wall time, %.3f by CPU time\n", ours.wall / catdoc.wall,
                ours.cpu / catdoc.cpu);
    std::printf("ours: %llu bytes of text, %zu files without text; antiword failed on %zu, catdoc on %zu\n",
                static_cast<unsigned long long>(text), failed, antiword_failed, catdoc_failed);
    return 0;
}
