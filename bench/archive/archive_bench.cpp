// Archiving a course of 300 files and about 500 MB of mixed content (PDF,
// DOCX, images, text) with archive_course, against Info-ZIP's `zip -r -6` on
// the same folder: the wall time of each in one run, their ratio, and the
// peak memory of each. The course is made once, under QF_BENCH_DIR or the
// temporary folder, and removed afterwards.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/util.h"
#include "library/course_archive.h"
#include "library/scan.h"
#include "store/db.h"

namespace fs = std::filesystem;

namespace {

// A xorshift generator: each call shifts and XORs the 64-bit state in place. A state of zero stays
// zero, so every seed used here is non-zero.
struct Rng {
    uint64_t s;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // For example, a mean of 500000 gives sizes from 250000 to 749999.
    size_t around(size_t mean) { return mean / 2 + next() % mean; }  // mean/2 … 3·mean/2
};

// Bytes that deflate cannot shrink. Each next() call supplies eight bytes, low byte first, and a
// trailing call fills only what is left. For n = 10, two calls are made and only two bytes of the
// second are kept.
std::string noise(Rng& r, size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i += 8) {
        uint64_t v = r.next();
        for (size_t k = 0; k < 8 && i + k < n; ++k) s[i + k] = static_cast<char>(v >> (8 * k));
    }
    return s;
}

// Prose from a fixed vocabulary, Latin and Chinese: deflate shrinks it about
// as much as lecture notes.
std::string prose(Rng& r, size_t n) {
    // The vocabulary is built once, on first call, from its own seed. Every run therefore draws
    // from the same 1510 words, whatever state `r` is in.
    static std::vector<std::string> words = [] {
        Rng w{99};
        std::vector<std::string> v;
        const char* han[] = {"数据", "结构", "算法", "复杂度", "链表", "排序", "递归", "证明", "实验", "报告"};
        for (int i = 0; i < 1500; ++i) {
            std::string word;
            size_t len = 2 + w.next() % 8;
            for (size_t k = 0; k < len; ++k) word += static_cast<char>('a' + w.next() % 26);
            v.push_back(word);
        }
        for (const char* h : han) v.push_back(h);
        return v;
    }();
    std::string s;
    s.reserve(n + 16);
    while (s.size() < n) {
        s += words[r.next() % words.size()];
        // Roughly one word in twelve ends a line with a full stop, which gives the text line
        // structure.
        s += (r.next() % 12 == 0) ? ".\n" : " ";
    }
    // The last word may run past `n`, so the text is cut back to exactly `n` bytes.
    s.resize(n);
    return s;
}

void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// 100 texts, 70 PDFs (text streams and images), 60 DOCX (already deflated)
// and 70 images: 300 files, close to 500 MB.
uint64_t make_course(const fs::path& root) {
    // A fixed seed makes the course identical on every run, so runs can be compared.
    Rng r{20240301};
    uint64_t total = 0;
    auto put = [&](const std::string& rel, const std::string& bytes) {
        write(root / fs::u8path(rel), bytes);
        total += bytes.size();
    };
    for (int i = 0; i < 100; ++i)
        put("课件/笔记/第" + std::to_string(i) + "讲 笔记.md", prose(r, r.around(500000)));
    for (int i = 0; i < 70; ++i) {
        // Each PDF is two fifths prose and three fifths noise. For n = 2500000, that is 1,000,000
        // bytes of text and 1,500,000 bytes of noise.
        size_t n = r.around(2500000);
        put("参考文献/论文 " + std::to_string(i) + ".pdf",
            "%PDF-1.5\n" + prose(r, n * 2 / 5) + "\nstream\n" + noise(r, n * 3 / 5) + "\nendstream\n%%EOF\n");
    }
    // After a four-byte signature, the DOCX and JPEG files are pure noise, so neither tool can
    // compress them.
    for (int i = 0; i < 60; ++i)
        put("作业/第" + std::to_string(i) + "次作业.docx", "PK\x03\x04" + noise(r, r.around(800000)));
    for (int i = 0; i < 70; ++i)
        put("草稿/照片/IMG_" + std::to_string(1000 + i) + ".jpg",
            "\xFF\xD8\xFF\xE0" + noise(r, r.around(3200000)));
    return total;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Peak resident memory of this process since the last reset, in MiB.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }
// Reads the VmHWM line of /proc/self/status, which is given in kB, and divides by 1024 to get MiB.
// It returns 0 when the line is missing.
double peak_mib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

void BM_ArchiveCourseAgainstZip(benchmark::State& state) {
    const char* env = std::getenv("QF_BENCH_DIR");
    fs::path base = fs::path(env ? env : fs::temp_directory_path().string()) / "qf-bench-archive";
    // Clears anything left from an earlier run before the course is made again.
    fs::remove_all(base);
    fs::path course_dir = base / "course" / fs::u8path("数据结构");
    uint64_t input = make_course(course_dir);

    Database db;
    Course c;
    c.name = "数据结构";
    c.status = "进行中";
    c.root_path = course_dir.string();
    std::atomic<bool> stop{false};
    if (!db.open(u16((base / "q.db").string())) || !db.add_course(c)) {
        state.SkipWithError("database");
        return;
    }
    // The course's files are scanned into the database before archiving, so that archive_course
    // has records to work from.
    scan_course(db, c, stop, nullptr);

    double zip_s = 0, ours_s = 0, ours_peak = 0;
    uint64_t ours_size = 0, zip_size = 0;
    for (auto _ : state) {
        fs::path zip_out = base / "zip.zip";
        // zip runs from the parent folder, so paths in its archive begin with the course folder's
        // name.
        std::string cmd = "cd '" + (base / "course").string() + "' && zip -r -6 -q '" + zip_out.string() +
                          "' '" + fs::u8path("数据结构").string() + "'";
        auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("zip -r -6 failed");
            break;
        }
        zip_s = seconds_since(t0);
        zip_size = fs::file_size(zip_out);

        // The peak is reset here so that ours_peak counts only archive_course, not the course
        // generation or the scan.
        reset_peak();
        t0 = std::chrono::steady_clock::now();
        ArchiveResult r = archive_course(db, c, u16((base / "out").string()), stop, nullptr);
        ours_s = seconds_since(t0);
        ours_peak = peak_mib();
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        std::string zip_path = u8(r.zip_path);
        // Any backslashes in the returned path become slashes before fs::file_size reads it.
        std::replace(zip_path.begin(), zip_path.end(), '\\', '/');
        ours_size = fs::file_size(zip_path);
        // Because the benchmark uses manual time, the time it reports is ours alone. zip's time
        // appears only in the counters.
        state.SetIterationTime(ours_s);
    }
    rusage children{};
    // The zip child process has finished by now, so ru_maxrss gives its peak memory in KiB.
    getrusage(RUSAGE_CHILDREN, &children);

    state.counters["input_MB"] = static_cast<double>(input) / 1e6;
    state.counters["ours_s"] = ours_s;
    state.counters["zip_s"] = zip_s;
    // The ratio stays 0 when zip was never timed.
    state.counters["ratio"] = zip_s > 0 ? ours_s / zip_s : 0;
    state.counters["ours_peak_MiB"] = ours_peak;
    state.counters["zip_peak_MiB"] = static_cast<double>(children.ru_maxrss) / 1024.0;
    state.counters["ours_zip_MB"] = static_cast<double>(ours_size) / 1e6;
    state.counters["zip_zip_MB"] = static_cast<double>(zip_size) / 1e6;
    db.close();
    fs::remove_all(base);
}

// One iteration, because a single pass already archives about 500 MB.
BENCHMARK(BM_ArchiveCourseAgainstZip)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
