// Index build and search on a generated library of 5,000 documents of about
// 20 KB of mixed Chinese and English text, against the bare SQL that any
// FTS5 trigram index needs: the same docs/fts INSERTs in one transaction, and
// the bare MATCH/LIKE id queries. The builds alternate for a few rounds on
// fresh databases and the medians are compared, wall clock and CPU time, so
// that other load on the machine weighs on both sides alike.
//
// Prints ROW lines for bench/run.sh's table (ours/bare as paired ratios).
//
// Usage: bench_search [documents] [folder] [rounds]   (defaults: 5000, a temp folder, 5)
// With QF_BENCH_REUSE=1: the queries alone, on the folder's database of an
// earlier run (or one built here, ours alone). QF_BENCH_QUERY=TEXT: that
// query alone.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/strings.h"
#include "core/utf.h"
#include "library/index_build.h"
#include "library/search.h"
#include "store/db.h"
#include "text/query.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Timing {
    double wall = 0;
    double cpu = 0;
};

struct Stopwatch {
    Clock::time_point wall = Clock::now();
    std::clock_t cpu = std::clock();
    Timing read() const {
        return {seconds_since(wall), static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC};
    }
};

// Common characters of course material, and English words, mixed about 3:1 by bytes.
const char* const kHanzi =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多"
    "定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由"
    "数据结构算法线性代数操作系统计算机网络概率论微积分物理实验报告作业课件复习提纲期末考试讲义";
// Course vocabulary, so that multi-character queries meet real phrases.
const char* const kPhrases[] = {"数据结构", "算法", "线性代数", "操作系统", "计算机网络", "概率论", "微积分",
                                "实验报告", "作业", "课件", "复习提纲", "期末考试", "讲义", "时间复杂度",
                                "矩阵", "向量", "函数", "定理", "证明", "链表", "二叉树", "排序"};
const char* const kWords[] = {"algorithm", "matrix", "kernel", "network", "protocol", "theorem", "proof",
                              "vector", "process", "memory", "thread", "lecture", "homework", "exam",
                              "graph", "tree", "sort", "search", "hash", "stack", "queue", "calculus"};

std::vector<std::string> make_texts(int count, size_t bytes_each) {
    std::vector<std::string> hanzi;
    for (const char* p = kHanzi; *p; p += 3) hanzi.emplace_back(p, 3);
    std::mt19937 rng(42);
    std::vector<std::string> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        std::string t;
        t.reserve(bytes_each + 64);
        while (t.size() < bytes_each) {
            unsigned pick = rng() % 8;
            if (pick < 2) {
                t += kWords[rng() % std::size(kWords)];
                t += ' ';
            } else if (pick == 2) {
                t += kPhrases[rng() % std::size(kPhrases)];
            } else {
                for (int k = 0; k < 8; ++k) t += hanzi[rng() % hanzi.size()];
            }
            if (rng() % 20 == 0) t += "。\n";
        }
        out.push_back(std::move(t));
    }
    return out;
}

void fresh(Database& db, const std::filesystem::path& file) {
    db.close();
    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
    if (!db.open(u16(file.string()))) {
        std::fprintf(stderr, "cannot open %s: %s\n", file.string().c_str(), db.err.str().c_str());
        std::exit(1);
    }
}

Timing bare_build(Database& db, const std::vector<std::string>& texts) {
    // The reference writes both tables itself, without the store's triggers.
    // Today's reference: the documents and the trigram index, nothing more.
    db.exec("DROP TRIGGER docs_file_guard; DROP TRIGGER docs_ai; DROP TRIGGER docs_short_ai;");
    Stopwatch sw;
    db.exec("BEGIN IMMEDIATE;");
    sqlite3_stmt* d = nullptr;
    sqlite3_stmt* f = nullptr;
    sqlite3_prepare_v2(db.db, "INSERT INTO docs(file_id,name,body) VALUES(?,?,?);", -1, &d, nullptr);
    sqlite3_prepare_v2(db.db, "INSERT INTO fts(rowid,name,body) VALUES(?,?,?);", -1, &f, nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string name = "doc" + std::to_string(i) + ".txt";
        for (sqlite3_stmt* s : {d, f}) {
            sqlite3_bind_int64(s, 1, static_cast<int64_t>(i + 1));
            sqlite3_bind_text(s, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
    }
    sqlite3_finalize(d);
    sqlite3_finalize(f);
    db.exec("COMMIT;");
    return sw.read();
}

// What the index build does with each file's text once it is extracted.
Timing our_build(Database& db, const std::vector<std::string>& texts, std::vector<FileRow>& rows) {
    // QF_BENCH_SHORT_CONFIG="hashsize=N,automerge=N,...": settings of the
    // short-term index to try, written before the build.
    if (const char* config = std::getenv("QF_BENCH_SHORT_CONFIG")) {
        for (const std::string& kv : split(config, ',')) {
            const size_t eq = kv.find('=');
            if (eq == std::string::npos) continue;
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db.db, "INSERT INTO fts_short(fts_short, rank) VALUES(?, ?);", -1, &s, nullptr);
            sqlite3_bind_text(s, 1, kv.c_str(), static_cast<int>(eq), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 2, std::atoll(kv.c_str() + eq + 1));
            if (sqlite3_step(s) != SQLITE_DONE) std::fprintf(stderr, "%s: %s\n", kv.c_str(), sqlite3_errmsg(db.db));
            sqlite3_finalize(s);
        }
    }
    Course c;
    c.name = "bench";
    c.root_path = "C:\\bench";
    db.add_course(c);
    db.exec("BEGIN;");
    for (size_t i = 0; i < texts.size(); ++i) {
        FileRow r;
        r.course_id = c.id;
        r.name = "doc" + std::to_string(i) + ".txt";
        r.rel_path = "未分类\\" + r.name;
        r.ext = "txt";
        r.mtime = static_cast<int64_t>(i);
        db.upsert_file(r);
        rows.push_back(r);
    }
    db.exec("COMMIT;");
    Stopwatch sw;
    IndexWriter writer(db);
    for (size_t i = 0; i < texts.size(); ++i) {
        ExtractResult r;
        r.ok = true;
        r.text = texts[i];
        writer.add({rows[i].id, rows[i].name, std::move(r)});
    }
    writer.flush();
    Timing t = sw.read();
    if (writer.indexed() != static_cast<int>(texts.size())) {
        std::fprintf(stderr, "indexed %d of %zu documents\n", writer.indexed(), texts.size());
        std::exit(1);
    }
    return t;
}

double seconds_of_query(Database& db, const std::string& sql, const std::string& param) {
    auto t0 = Clock::now();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db.db, sql.c_str(), -1, &s, nullptr);
    sqlite3_bind_text(s, 1, param.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_bind_parameter_count(s) > 1) sqlite3_bind_text(s, 2, param.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_finalize(s);
    return seconds_since(t0);
}

// The database's size once its log is folded in.
double megabytes(Database& db, const std::filesystem::path& file) {
    db.exec("PRAGMA wal_checkpoint(TRUNCATE);");
    return static_cast<double>(std::filesystem::file_size(file)) / 1e6;
}

// One line of bench/run.sh's table: ours/reference as median, min and max of
// the paired ratios; memory is not measured in-process.
void row(const std::string& op, const std::string& ref, std::vector<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    std::printf("ROW\t%s\t%s\t%.2f\t%.2f\t%.2f\tin-process\tin-process\n", op.c_str(), ref.c_str(),
                ratios[(ratios.size() - 1) / 2], ratios.front(), ratios.back());
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    std::filesystem::path dir = argc > 2 ? std::filesystem::path(argv[2])
                                         : std::filesystem::temp_directory_path() / "qf-bench-search";
    int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    std::filesystem::create_directories(dir);
    // QF_BENCH_REUSE=1 measures the queries alone, on the last run's database
    // (built once, ours alone, when there is none).
    const bool reuse = std::getenv("QF_BENCH_REUSE") != nullptr;
    // The texts are not made again for a database that holds them.
    std::vector<std::string> texts;
    if (!reuse || !std::filesystem::exists(dir / "ours.db")) texts = make_texts(count, 11400);  // 57 MB for 5,000
    size_t bytes = 0;
    for (auto& t : texts) bytes += t.size();
    std::printf("documents: %d, text: %.1f MB\n", count, bytes / 1e6);

    // The sides take turns at going first, each on a fresh database.
    std::vector<double> build_ratios, size_ratios;
    Database ours;
    if (reuse && std::filesystem::exists(dir / "ours.db")) {
        if (!ours.open(u16((dir / "ours.db").string()))) return 1;
    } else if (reuse) {
        std::vector<FileRow> rows;
        fresh(ours, dir / "ours.db");
        const Timing o = our_build(ours, texts, rows);
        std::printf("ours %.2f s wall, %.2f s CPU, %.1f MB\n", o.wall, o.cpu, megabytes(ours, dir / "ours.db"));
    }
    for (int r = 0; r < rounds && !reuse; ++r) {
        Database bare;
        Timing b, o;
        std::vector<FileRow> rows;
        if (r % 2 == 0) {
            fresh(bare, dir / "bare.db");
            b = bare_build(bare, texts);
            fresh(ours, dir / "ours.db");
            o = our_build(ours, texts, rows);
        } else {
            fresh(ours, dir / "ours.db");
            o = our_build(ours, texts, rows);
            fresh(bare, dir / "bare.db");
            b = bare_build(bare, texts);
        }
        std::printf("round %d: bare SQL %.2f s wall, %.2f s CPU; ours %.2f s wall, %.2f s CPU\n", r + 1, b.wall,
                    b.cpu, o.wall, o.cpu);
        build_ratios.push_back(o.wall / b.wall);
        const double bare_mb = megabytes(bare, dir / "bare.db"), ours_mb = megabytes(ours, dir / "ours.db");
        std::printf("round %d: database bare %.1f MB, ours %.1f MB\n", r + 1, bare_mb, ours_mb);
        size_ratios.push_back(ours_mb / bare_mb);
    }
    char label[160];
    if (!reuse) {
        std::snprintf(label, sizeof label, "index build, %d documents / %.0f MB", count, bytes / 1e6);
        row(label, "bare FTS5 INSERTs in one transaction", build_ratios);
        std::snprintf(label, sizeof label, "database size, %d documents", count);
        row(label, "documents and trigram index alone", size_ratios);
    }

    // Each query against the bare id query that any FTS5 trigram index needs:
    // FTS5's own ranked ids for a search that ranks before it cuts, the bare
    // MATCH of the longest term for several words, and for short terms the
    // LIKE scan they took before.
    enum class Ref { ranked, match, like };
    struct Query { const char* label; const char* text; Ref ref; const char* ref_term; };
    const Query queries[] = {
        {"whole search, 500 hits of many", "数据结构", Ref::ranked, "数据结构"},
        {"a 3-character query with no hit", "蝴蝶兰", Ref::match, "蝴蝶兰"},
        {"2-character query, many hits", "算法", Ref::like, "算法"},
        {"2-character query, no hit", "蝴蝶", Ref::like, "蝴蝶"},
        {"1-character query, no hit", "兰", Ref::like, "兰"},
        {"2-letter query", "pr", Ref::like, "pr"},
        {"3 English words", "matrix kernel proof", Ref::match, "matrix"},
        {"2 Chinese words", "数据结构 算法", Ref::match, "数据结构"},
        {"word and exclusion", "线性代数 -微积分", Ref::match, "线性代数"},
        {"short or long alternative", "算法 OR 时间复杂度", Ref::match, "时间复杂度"},
    };
    const int pairs = std::max(rounds, 9);
    // QF_BENCH_QUERY=TEXT runs only the query of that text (for a profiler).
    const char* only = std::getenv("QF_BENCH_QUERY");
    for (const Query& q : queries) {
        if (only && std::string(only) != q.text) continue;
        std::string bare_sql;
        std::string param = q.ref_term;
        if (q.ref == Ref::like) {
            bare_sql = "SELECT f.id FROM files f WHERE (f.name LIKE ? OR EXISTS(SELECT 1 FROM docs d WHERE "
                       "d.file_id=f.id AND d.body LIKE ?)) LIMIT 500;";
            param = "%" + param + "%";
        } else if (q.ref == Ref::ranked) {
            bare_sql = "SELECT rowid FROM fts WHERE fts MATCH ? ORDER BY rank LIMIT 500;";
            param = "\"" + param + "\"";
        } else {
            bare_sql = "SELECT rowid FROM fts WHERE fts MATCH ?;";
            param = "\"" + param + "\"";
        }
        std::vector<double> ratios;
        size_t hits = 0;
        double ours_total = 0, bare_total = 0, ours_max = 0, store_total = 0, ours_cpu = 0;
        const query::Query parsed = query::parse(q.text);
        for (int r = 0; r < pairs; ++r) {
            // The store's share: the candidates and their figures, nothing ranked.
            auto t_store = Clock::now();
            ours.each_candidate(parsed, 0, "", [](const Database::Candidate&) { return true; });
            store_total += seconds_since(t_store);
            double b = 0, o = 0;
            auto run_ours = [&] {
                const Stopwatch sw;
                hits = search_library(ours, q.text, 0, "", 500).size();
                const Timing t = sw.read();
                o = t.wall;
                ours_cpu += t.cpu;
            };
            if (r % 2 == 0) {
                run_ours();
                b = seconds_of_query(ours, bare_sql, param);
            } else {
                b = seconds_of_query(ours, bare_sql, param);
                run_ours();
            }
            ratios.push_back(o / b);
            ours_total += o, bare_total += b;
            ours_max = std::max(ours_max, o);
        }
        std::printf("%-36s ours %.2f ms (CPU %.2f, max %.2f, %zu hits; candidates %.2f ms), reference %.2f ms "
                    "(means)\n",
                    q.label, ours_total / pairs * 1e3, ours_cpu / pairs * 1e3, ours_max * 1e3, hits,
                    store_total / pairs * 1e3, bare_total / pairs * 1e3);
        std::snprintf(label, sizeof label, "%s (%s), %d documents", q.label, q.text, count);
        row(label,
            q.ref == Ref::like     ? "the LIKE scan short terms took before"
            : q.ref == Ref::ranked ? "FTS5's ranked ids, ORDER BY rank LIMIT 500"
                                   : "the bare MATCH of the longest term",
            ratios);
    }
    return 0;
}
