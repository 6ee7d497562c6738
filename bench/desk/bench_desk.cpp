// Course click → list painted, the part that is not drawing: the one query
// that feeds the virtual file list and the texts a paint reads for the rows
// on screen (the course's name once, size, time and path per row), for
// courses of 1,000 and 20,000 files. The reference is the bare SELECT of the
// same rows in the same order, each column read once. The two sides take
// turns going first; ours/bare is printed as paired ratios.
//
// Prints ROW lines for bench/run.sh's table.
//
// Usage: bench_desk [folder] [rounds]   (defaults: a temp folder, 9)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/desk/desk_bench.h"
#include "core/dates.h"
#include "core/strings.h"
#include "store/db.h"

namespace {

// The rows a maximised window shows at 96 DPI.
constexpr int kShownRows = 40;

// What the shell does on a course click before the list paints.
size_t ours(Database& db, int64_t course_id, std::string& sink) {
    std::vector<FileRow> files = db.list_files(course_id, "");
    std::string course = db.get_course(course_id).name;
    for (size_t i = 0; i < files.size() && i < kShownRows; ++i) {
        std::string rel = files[i].rel_path;
        replace_all(rel, "\\", "/");
        sink = course + files[i].name + format_size(static_cast<uint64_t>(files[i].size)) +
               format_time(files[i].mtime) + rel;
    }
    return files.size();
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "qf-bench-desk";
    int rounds = std::max(5, argc > 2 ? std::atoi(argv[2]) : 9);
    fs::remove_all(dir);
    fs::create_directories(dir);
    Database db;
    if (!db.open((dir / "lib.db").wstring())) {
        std::fprintf(stderr, "cannot open the database: %s\n", db.err.str().c_str());
        return 1;
    }
    bench_desk::seed_course(db, "小课", 3);
    std::string sink;
    for (int n : bench_desk::kSizes) {
        Course c = bench_desk::seed_course(db, "课程" + std::to_string(n), n);
        ours(db, c.id, sink);  // warm the page cache for both sides
        bench_desk::Pairs pairs;
        const size_t want = static_cast<size_t>(n);
        if (!pairs.run(
                rounds, [&] { return ours(db, c.id, sink) == want; },
                [&] { return bench_desk::bare_select(db, c.id, sink) == want; }, [] {})) {
            std::fprintf(stderr, "a side did not list the %d files\n", n);
            return 1;
        }
        pairs.print("course click → list rows, " + std::to_string(n) + " files", n);
    }
    db.close();
    fs::remove_all(dir);
    return 0;
}
