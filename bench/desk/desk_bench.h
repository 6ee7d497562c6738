// The library both course-click benchmarks open: a course of 3 files to
// click away to, and courses of 1,000 and 20,000 file records, named and
// sized like a student's material (records only; no list reads the files).
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "store/db.h"

namespace bench_desk {

inline const int kSizes[] = {1000, 20000};

inline Course seed_course(Database& db, const std::string& name, int files) {
    Course c;
    c.name = name;
    c.term = "2025 秋";
    db.add_course(c);
    static const char* const kinds[][2] = {
        {"课件", "pdf"}, {"作业", "docx"}, {"实验", "xlsx"}, {"讲义", "pptx"}, {"资料", "txt"}};
    std::vector<FileRow> rows(static_cast<size_t>(files));
    for (int i = 0; i < files; ++i) {
        const char* const* k = kinds[i % 5];
        char name_buf[64];
        std::snprintf(name_buf, sizeof name_buf, "第%02d周 %s %05d.%s", i % 18 + 1, k[0], i, k[1]);
        FileRow& f = rows[static_cast<size_t>(i)];
        f.course_id = c.id;
        f.name = name_buf;
        f.rel_path = std::string(k[0]) + "/" + f.name;
        f.ext = k[1];
        f.category = k[0];
        f.size = 4000 + i * 37 % 900000;
        f.mtime = 1700000000 + i * 60;
    }
    std::vector<std::string> errors;
    db.upsert_files(rows, errors);
    return c;
}

// The reference: the bare SELECT of the listed rows in the list's order,
// each column read once.
inline size_t bare_select(Database& db, int64_t course_id, std::string& sink) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db.db,
                       "SELECT id,course_id,rel_path,name,ext,category,status,tags,sha256,size,mtime,indexed,"
                       "index_note FROM files WHERE course_id=? ORDER BY category, name;",
                       -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, course_id);
    size_t n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int col = 0; col < 13; ++col) {
            const unsigned char* t = sqlite3_column_text(s, col);
            if (t) sink.assign(reinterpret_cast<const char*>(t));
        }
        ++n;
    }
    sqlite3_finalize(s);
    return n;
}

// Paired runs: ours/reference per run, printed as the median (min–max) ratio
// in a ROW line for bench/run.sh's table, and ours' median in milliseconds.
struct Pairs {
    std::vector<double> ratios, ours_ms;
    void add(double ours, double reference) {
        ratios.push_back(ours / reference);
        ours_ms.push_back(ours);
    }
    // `rounds` pairs, the sides taking turns going first; each side returns
    // false when it failed, and `after` follows every pair.
    template <class Ours, class Ref, class After>
    bool run(int rounds, Ours ours, Ref ref, After after) {
        using Clock = std::chrono::steady_clock;
        for (int i = 0; i < rounds; ++i) {
            double ms[2] = {0, 0};
            for (int side = 0; side < 2; ++side) {
                bool ours_now = (side == 0) == (i % 2 == 0);
                Clock::time_point t = Clock::now();
                if (!(ours_now ? ours() : ref())) return false;
                ms[ours_now ? 0 : 1] = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
            }
            add(ms[0], ms[1]);
            after();
        }
        return true;
    }
    void print(const std::string& operation, int files) {
        std::sort(ratios.begin(), ratios.end());
        std::sort(ours_ms.begin(), ours_ms.end());
        size_t mid = (ratios.size() - 1) / 2;
        std::printf("%s: ours %.2f ms (median of %zu)\n", operation.c_str(), ours_ms[mid], ours_ms.size());
        std::printf("ROW\t%s\tbare SELECT of the same %d rows\t%.2f\t%.2f\t%.2f\tin-process\tin-process\n",
                    operation.c_str(), files, ratios[mid], ratios.front(), ratios.back());
        std::fflush(stdout);
    }
};

}  // namespace bench_desk
