#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <chrono>
#include <thread>

#include "common/testkit.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/utf.h"
#include "text/extract.h"
#include "library/index_build.h"
#include "library/preview.h"
#include "library/search.h"
#include "library/status_text.h"
#include "store/db.h"
#include "pdf/pdf_test_util.h"
#include "zipreader/zip_builder.h"

namespace {

struct Search : ::testing::Test {
    testkit::TempDir dir;
    Database db;
    Course course;

    void SetUp() override {
        ASSERT_TRUE(db.open(dir / "q.db"));
        course.name = "数据结构";
        course.root_path = u8(dir / "course");
        ASSERT_TRUE(db.add_course(course));
    }

    // A file record with the given name and mtime; body indexed when non-empty.
    int64_t doc(const std::string& name, const std::string& body, int64_t mtime = 1000,
                const std::string& ext = "txt") {
        FileRow f;
        f.course_id = course.id;
        f.rel_path = "未分类\\" + name;
        f.name = name;
        f.ext = ext;
        f.mtime = mtime;
        EXPECT_TRUE(db.upsert_file(f));
        if (!body.empty()) {
            EXPECT_TRUE(db.index_doc(f.id, name, body));
        }
        return f.id;
    }

    std::vector<SearchHit> hits(const std::string& q, int limit = 500, int64_t course_id = 0,
                                const std::string& ext = "") {
        return search_library(db, q, course_id, ext, limit);
    }

    std::vector<int64_t> ids(const std::string& q, const std::string& ext = "") {
        std::vector<int64_t> out;
        for (const SearchHit& h : hits(q, 500, 0, ext)) out.push_back(h.file_id);
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The words of a query written without quotes, OR or exclusions.
std::vector<std::string> plain_words(const std::string& q) {
    std::vector<std::string> out(1);
    for (char c : q) {
        if (c == ' ' || c == '\t' || c == ',' || c == ';') {
            if (!out.back().empty()) out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

}  // namespace

// What the query language promises, one document set for every case: each
// word of any length must occur, phrases keep their spaces, '-' excludes,
// OR takes either side.
TEST_F(Search, EveryWordCountsWhateverItsLength) {
    const int64_t sched = doc("进程调度.pptx", "本讲介绍进程的调度算法与死锁", 1, "pptx");
    const int64_t os = doc("操作系统导论.pdf", "操作系统的作用与结构", 2, "pdf");
    const int64_t hash = doc("hash.txt", "Open addressing and linear probing; 开放 寻址");
    const int64_t list = doc("ds.txt", "链表 与 队列：linear probing 不在这里");
    doc("lab.txt", "数据库 实验 报告");
    const int64_t db1 = doc("db.txt", "数据库 概论 open-addressing");
    struct Case {
        const char* q;
        std::vector<int64_t> want;
    };
    const Case cases[] = {
        {"进程 调度", {sched}},
        {"操作系统 进程", {}},
        {"probing 链表", {list}},
        {"\"open addressing\"", {hash}},
        {"open addressing", {hash, db1}},
        {"“开放 寻址”", {hash}},
        {"数据库 -实验", {db1}},
        {"数据库 -\"实验 报告\"", {db1}},
        {"链表 OR 死锁", {sched, list}},
        {"死锁|寻址 -进程", {hash}},
        {"栈", {}},
        {"链", {list}},
        {"的", {sched, os}},
        {"OP", {hash, db1}},
        {"进程", {sched}},  // in the name and the body alike
        {"导论", {os}},     // in the name only
        {"-实验", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> want = c.want;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(ids(c.q), want) << c.q;
    }
}

// Candidates come from indexes that fold case more widely than the search
// does; the checked answer must equal a plain scan of names and bodies, for
// every length of term and for texts where that folding differs.
TEST_F(Search, AnswersEqualAPlainScan) {
    const char* const bodies[] = {
        "Linear Algebra 线性代数 第一章", "MATRIX multiplication, matrix; Matrix", "C++ 程序设计：第一章（上）",
        "全角 ＡＢＣ ｍａｔｒｉｘ 字母", "Ärger über Öl und ärger", "50% off_the 'quoted' \"word\"",
        "数据结构与算法。期末复习提纲", "tab\tseparated\ttext and  double  spaces", "KELVIN kelvin \u212Aelvin"};
    std::vector<std::pair<std::string, std::string>> docs;  // name, body
    for (size_t i = 0; i < std::size(bodies); ++i) {
        docs.emplace_back("d" + std::to_string(i) + ".txt", bodies[i]);
        doc(docs.back().first, bodies[i]);
    }
    doc("Matrix笔记.txt", "");  // a name outside the index
    docs.emplace_back("Matrix笔记.txt", "");
    const char* const queries[] = {
        "algebra", "ALGEBRA", "linear algebra", "matrix", "MATRIX,", "Matrix; multiplication", "c++",
        "C++ 程序", "程序设计：", "：第一章（", "ＡＢＣ", "ａｂｃ", "abc", "ｍａｔｒｉｘ", "ärger", "ÄRGER",
        "Ärger über", "50%", "_t", "'quoted'", "数据结构", "算法。期末", "tab separated", "kelvin",
        "\u212Aelvin", "Ä", "ä", "ab", "b", "线 代", "线性代数 第二章", "matrix笔记", "笔", "%", "章（"};
    auto lowered = [](std::string s) { return lower_ascii(s); };
    for (const char* q : queries) {
        std::vector<int64_t> want;
        for (size_t i = 0; i < docs.size(); ++i) {
            bool all = true;
            for (const std::string& w : plain_words(q))
                all = all && (lowered(docs[i].first).find(lowered(w)) != std::string::npos ||
                              lowered(docs[i].second).find(lowered(w)) != std::string::npos);
            if (all) want.push_back(static_cast<int64_t>(i + 1));
        }
        EXPECT_EQ(ids(q), want) << q;
    }
}

TEST_F(Search, RankingWeighsEveryTermTheNameAndTheLength) {
    const std::string bank_text = [] {
        std::string t;
        for (int i = 0; i < 300; ++i)
            t += "第" + std::to_string(i) + (i % 10 ? "题 关于内存的选择题，选项若干。" : "题 关于进程的选择题，选项若干。");
        return t;
    }();
    const int64_t bank = doc("题库.txt", bank_text, 3000);
    const int64_t lecture = doc("第三讲.txt", "进程是资源分配的单位；进程调度决定进程的运行次序。", 1000);
    const int64_t named = doc("进程管理.txt", "资源分配", 500);
    const int64_t old_copy = doc("复印件.txt", "进程是资源分配的单位；进程调度决定进程的运行次序。", 100);
    std::vector<SearchHit> h = hits("进程");
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[0].file_id, named);    // the name outweighs any body
    EXPECT_EQ(h[1].file_id, lecture);  // 3 times in a short text over 30 in a long one
    EXPECT_EQ(h[2].file_id, old_copy);
    EXPECT_EQ(h[3].file_id, bank);
    EXPECT_EQ(h[1].score, h[2].score);  // equal texts: the newer first
    EXPECT_GT(h[2].score, h[3].score);

    // Each word counts: one occurrence of both goes before many of one.
    const int64_t both = doc("both.txt", "编译 链接");
    const int64_t one = doc("one.txt", "编译编译编译编译编译");
    h = hits("编译 OR 链接");
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].file_id, both);
    EXPECT_EQ(h[1].file_id, one);

    // Any limit cuts the same order.
    const std::vector<SearchHit> all = hits("进程", 1000);
    for (int limit : {1, 2, 3}) {
        const std::vector<SearchHit> cut = hits("进程", limit);
        ASSERT_EQ(cut.size(), static_cast<size_t>(limit));
        for (int i = 0; i < limit; ++i) EXPECT_EQ(cut[i].file_id, all[i].file_id) << limit;
    }
}

// Where the trigram index proves the terms, its MATCH and counts stand in for
// reading the bodies; the answer and every score must be those of the bodies
// read (the path taken while the short-term index is incomplete), short terms
// counting once wherever they occur. The texts hold what that index folds
// unlike the search (the Kelvin sign, the long s, full-width letters), terms
// whose occurrences overlap, and short terms in a name alone or in both.
TEST_F(Search, IndexCountsEqualTheBodiesRead) {
    doc("kernel.txt", "the kernel: kernel, KERNEL and Kernel threads", 3);
    doc("kelvin.txt", "\u212Aernel only and a \u017Ftack; the stack", 4);
    doc("longs.txt", "\u017Ftack frames, kernel", 5);
    doc("aaa.txt", "aaaaaaa abab ababab 哈哈哈哈哈 kernel", 6);
    doc("wide.txt", "ＫＥＲＮＥＬ ｋｅｒｎｅｌ stack kernel", 7);
    doc("栈与内核.txt", "", 8);
    doc("stack notes.txt", "kernel", 9);
    const char* const queries[] = {"kernel", "stack", "kernel stack", "kernel -stack", "stack -kernel",
                                   "kernel -\u017Ftack", "aaa", "abab", "哈哈哈", "kernel -threads",
                                   "kernel -k", "ｋｅｒｎｅｌ", "kernel OR stack", "notes", "kernel -栈",
                                   // short terms: in bodies, in a name alone, in both, beside long ones
                                   "st", "no", "ck", "栈", "哈哈", "k", "ｋ", "kernel st", "st OR 哈",
                                   "ab -哈", "st kernel -ab", "ck OR notes", "哈 OR ker",
                                   // long and short clauses, or alternatives, with a file found by its name alone
                                   "栈与内核 栈", "内核 OR kernel", "ab OR kernel st", "哈 OR kernel -stack",
                                   "st OR kernel ab OR 哈哈哈"};
    std::vector<std::vector<std::pair<int64_t, int>>> indexed;
    for (const char* q : queries) {
        indexed.emplace_back();
        for (const SearchHit& h : hits(q)) indexed.back().emplace_back(h.file_id, h.score);
    }
    ASSERT_TRUE(db.exec("INSERT INTO short_pending SELECT file_id FROM docs;"));
    for (size_t i = 0; i < std::size(queries); ++i) {
        std::vector<std::pair<int64_t, int>> read;
        for (const SearchHit& h : hits(queries[i])) read.emplace_back(h.file_id, h.score);
        EXPECT_EQ(indexed[i], read) << queries[i];
    }
    EXPECT_EQ(indexed[1].size(), 3u);  // "stack": the long s is not an s
    EXPECT_EQ(indexed[3].size(), 3u);  // kernel.txt, aaa.txt and longs.txt, whose long s is no s
}

TEST_F(Search, HitFieldsAndMarks) {
    const int64_t id = doc("new.txt", "graph theory and Graph search");
    std::vector<SearchHit> h = hits("GRAPH search");
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].file_id, id);
    EXPECT_EQ(h[0].course_name, "数据结构");
    EXPECT_EQ(h[0].rel_path, "未分类\\new.txt");
    EXPECT_TRUE(h[0].body_hit);
    EXPECT_EQ(h[0].snippet, "graph theory and Graph search");
    std::vector<std::string> marked;
    for (const Mark& m : h[0].marks) marked.push_back(h[0].snippet.substr(m.start, m.length));
    EXPECT_EQ(marked, (std::vector<std::string>{"graph", "Graph", "search"}));
}

TEST_F(Search, NameOnlyHitWithoutBody) {
    int64_t id = doc("期末复习提纲.pdf", "", 1, "pdf");
    std::vector<SearchHit> h = hits("复习 提纲");
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].file_id, id);
    EXPECT_FALSE(h[0].body_hit);
    EXPECT_EQ(h[0].snippet, "(未建立正文索引)");
    EXPECT_GT(h[0].score, 1);
    // Both terms in the name, touching, drawn as one mark.
    ASSERT_EQ(h[0].name_marks.size(), 1u);
    EXPECT_EQ(h[0].name.substr(h[0].name_marks[0].start, h[0].name_marks[0].length), "复习提纲");
    EXPECT_FALSE(load_preview(db, id, "复习 提纲").has_text);
}

// The preview reads the stored text: every hit of the query's terms, none of
// an excluded word, and the text's beginning when only the name matched.
TEST_F(Search, PreviewOfTheStoredText) {
    const int64_t id = doc("进程.txt", "进程调度。" + std::string(600, 'x') + "死锁与进程。" + std::string(600, 'y'));
    const std::vector<SearchHit> h = hits("进程");
    ASSERT_EQ(h.size(), 1u);
    ASSERT_EQ(h[0].name_marks.size(), 1u);
    EXPECT_EQ(h[0].name_marks[0].start, 0);
    const Preview p = load_preview(db, id, "进程 死锁 -线程");
    EXPECT_TRUE(p.has_text);
    ASSERT_EQ(p.hits.size(), 3u);
    const Snippet& second = p.hits[1];
    EXPECT_EQ(second.text.substr(second.marks[second.focus].start, second.marks[second.focus].length), "死锁");
    const Preview name_only = load_preview(db, id, "txt");
    EXPECT_TRUE(name_only.hits.empty());
    EXPECT_EQ(name_only.start.text.rfind("进程调度。", 0), 0u);
}

TEST_F(Search, CourseExtensionAndLimitFilters) {
    int64_t t = doc("a.txt", "linear algebra notes");
    int64_t m = doc("b.md", "linear algebra notes", 1, "md");
    EXPECT_EQ(ids("algebra", "md"), std::vector<int64_t>{m});
    EXPECT_EQ(ids("al", "txt"), std::vector<int64_t>{t});
    EXPECT_TRUE(hits("algebra", 500, course.id + 1).empty());
    EXPECT_EQ(hits("algebra", 500, course.id).size(), 2u);
    EXPECT_EQ(hits("al", 1).size(), 1u);
}

// A database from before the short-term index: its documents wait for it and
// are searched directly meanwhile; filling it reports progress, stops when
// asked and leaves an index that agrees with the documents.
TEST_F(Search, OlderDatabaseGetsTheShortTermIndexOnce) {
    const int64_t a = doc("a.txt", "链表与队列");
    const int64_t b = doc("b.txt", "二叉树");
    for (int i = 0; i < 150; ++i) doc("n" + std::to_string(i) + ".txt", "无关内容 " + std::to_string(i));
    ASSERT_TRUE(db.exec("PRAGMA user_version=1;"));
    db.close();
    ASSERT_TRUE(db.open(dir / "q.db"));
    EXPECT_EQ(db.short_index_pending(), 152);
    EXPECT_EQ(ids("链表"), std::vector<int64_t>{a});
    ASSERT_TRUE(db.delete_file(b));  // a waiting document leaves without touching the index

    std::atomic<bool> stop{false};
    std::vector<int> done;
    EXPECT_FALSE(db.fill_short_index(stop, [&](int d, int) {
        done.push_back(d);
        stop = true;
    }));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(db.short_index_pending(), 151 - done[0]);
    stop = false;
    EXPECT_TRUE(db.fill_short_index(stop, [&](int d, int total) { done.push_back(d + 0 * total); }));
    EXPECT_EQ(done.back(), 151 - done[0]);
    EXPECT_EQ(db.short_index_pending(), 0);
    EXPECT_EQ(ids("链表"), std::vector<int64_t>{a});
    EXPECT_EQ(ids("树"), std::vector<int64_t>{});
    EXPECT_TRUE(db.exec("INSERT INTO fts_short(fts_short) VALUES('integrity-check');")) << db.err.str();
    db.close();
    ASSERT_TRUE(db.open(dir / "q.db"));
    EXPECT_EQ(db.short_index_pending(), 0);  // once only

    // A database that already has the index keeps it through a later upgrade.
    ASSERT_TRUE(db.exec("PRAGMA user_version=2;"));
    db.close();
    ASSERT_TRUE(db.open(dir / "q.db"));
    EXPECT_EQ(db.short_index_pending(), 0);
    EXPECT_EQ(ids("链表"), std::vector<int64_t>{a});
}

TEST_F(Search, BadQueriesAnswerQuickly) {
    doc("a.txt", "some text -- with dashes");
    std::string note;
    EXPECT_TRUE(search_library(db, std::string(10000, 'x'), 0, "", 500, &note).empty());
    EXPECT_FALSE(note.empty());
    EXPECT_TRUE(search_library(db, "-text -some", 0, "", 500, &note).empty());
    EXPECT_NE(note.find("排除"), std::string::npos);
    EXPECT_EQ(ids("- dashes"), std::vector<int64_t>{1});
    EXPECT_EQ(ids(std::string("te\0xt", 5)), std::vector<int64_t>{1});
    EXPECT_TRUE(ids("\xFF\xFE").empty());
}

struct IndexBuild : Search {
    std::atomic<bool> cancel{false};
    std::vector<std::string> seen;

    int64_t file_on_disk(const std::string& name, const std::string& bytes) {
        std::wstring p = path_join(u16(course.root_path), u16("未分类\\" + name));
        testkit::write(p, bytes);
        FileRow f;
        f.course_id = course.id;
        f.rel_path = "未分类\\" + name;
        f.name = name;
        f.ext = u8(path_ext(u16(name)));
        EXPECT_TRUE(db.upsert_file(f));
        return f.id;
    }

    int run() {
        return build_index(db, course, cancel, [&](const std::string& name, int done, int total) {
            seen.push_back(name + " " + std::to_string(done) + "/" + std::to_string(total));
        });
    }
};

TEST_F(IndexBuild, IndexesRecordsNotesAndSkipsDoneFiles) {
    int64_t ok = file_on_disk("notes.txt", "排序算法的时间复杂度");
    int64_t blank = file_on_disk("blank.txt", "\r\r\r");
    int64_t gone = file_on_disk("gone.txt", "x");
    file_on_disk("clip.mp4", "not text");  // not indexable: never visited
    os::delete_file(path_join(u16(course.root_path), u16("未分类\\gone.txt")));

    EXPECT_EQ(run(), 1);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back().substr(seen.back().size() - 3), "3/3");
    EXPECT_EQ(db.get_file(ok).indexed, 1);
    EXPECT_EQ(db.get_file(ok).index_note, "");
    EXPECT_EQ(db.get_file(blank).indexed, 0);
    EXPECT_EQ(db.get_file(blank).index_note, "无可提取正文");
    EXPECT_EQ(db.get_file(gone).indexed, 0);
    EXPECT_FALSE(db.get_file(gone).index_note.empty());
    EXPECT_EQ(ids("时间复杂度"), std::vector<int64_t>{ok});

    // Indexed files are not revisited; files without text are tried again.
    seen.clear();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(seen.size(), 2u);
}

// A file refused for its type keeps its note and is not read again until it
// changes: its next upsert clears the note.
TEST_F(IndexBuild, ARefusedTypeWaitsUntilTheFileChanges) {
    int64_t id = file_on_disk("book.epub", "PK");
    ASSERT_TRUE(db.set_file_indexed(id, false, std::string(kUnsupportedNote) + "epub"));
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(seen.empty());
    file_on_disk("book.epub", "still not a book");
    run();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(db.get_file(id).index_note, "文件已损坏或与扩展名不符，无法提取正文");
}

TEST_F(IndexBuild, WriteFailureIsNotedAndTheRunGoesOn) {
    // The files share one write group: the failure in the middle must cost
    // neither the file before it nor the one after it.
    int64_t a = file_on_disk("a.txt", "zeroth file text");
    int64_t b = file_on_disk("b.txt", "first file text");
    int64_t c = file_on_disk("c.txt", "second file text");
    ASSERT_TRUE(db.exec("CREATE TRIGGER refuse BEFORE INSERT ON docs WHEN NEW.body LIKE 'first%' "
                        "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;"));
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(db.get_file(b).indexed, 0);
    EXPECT_EQ(db.get_file(b).index_note, "索引写入失败：index_doc: disk says no");
    EXPECT_EQ(db.get_file(a).indexed, 1);
    EXPECT_EQ(db.get_file(c).indexed, 1);
    EXPECT_EQ(ids("file text"), (std::vector<int64_t>{a, c}));
}

TEST_F(IndexBuild, StopsBeforeTheNextFile) {
    file_on_disk("a.txt", "one");
    file_on_disk("b.txt", "two");
    cancel = true;
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(IndexBuild, StopKeepsEveryFileHandledBeforeIt) {
    int64_t a = file_on_disk("a.txt", "alpha notes");
    int64_t b = file_on_disk("b.txt", "\r");
    int64_t c = file_on_disk("c.txt", "gamma notes");
    int n = build_index(db, course, cancel, [&](const std::string&, int done, int) { cancel = done == 2; });
    EXPECT_EQ(n, 1);
    EXPECT_EQ(db.get_file(a).indexed, 1);
    EXPECT_EQ(db.get_file(b).index_note, "无可提取正文");
    EXPECT_EQ(db.get_file(c).indexed, 0);
    EXPECT_EQ(db.get_file(c).index_note, "");
    EXPECT_EQ(ids("notes"), std::vector<int64_t>{a});
}

// A stop raised from another thread while a long file is being read ends the
// build there: that file stays unindexed and without a note, the one indexed
// before it stays indexed. The flag goes up as soon as the first file is
// reported, so it lands before or inside the long one, whatever the machine's
// speed; that each reader obeys it mid-file is checked reader by reader, by
// the work counted after the flag.
TEST_F(IndexBuild, StopFromAnotherThreadEndsTheFileBeingRead) {
    std::string paragraphs, lines;
    for (int k = 0; k < 40; ++k)
        paragraphs += "<a:p><a:r><a:t>链表与二叉树 notes 的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过</a:t></a:r></a:p>";
    for (int k = 0; k < 12; ++k) lines += "(Linked lists and binary trees, notes of a lecture on data structures) Tj 0 -14 Td ";
    // Slides deflated, so that the package is small and reading it is inflating and parsing.
    const std::string slide = zipbuild::raw_deflate("<p:sld>" + paragraphs + "</p:sld>");
    std::vector<zipbuild::Item> slides;
    std::string pages;
    for (int n = 1; n <= 1500; ++n)
        slides.push_back({"ppt/slides/slide" + std::to_string(n) + ".xml", slide, 8});
    for (int n = 1; n <= 3000; ++n)
        pages += pdftest::page_obj(2 * n + 1, 2 * n + 2) +
                 pdftest::stream_obj(2 * n + 2, "BT /F1 12 Tf 72 700 Td " + lines + "ET");
    struct Case {
        std::string name, bytes;
    };
    const Case cases[] = {{"z.pptx", zipbuild::build(slides)}, {"z.pdf", pdftest::doc(pages)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cancel = false;
        const int64_t first = file_on_disk("a-" + c.name + ".txt", "alpha notes");
        const int64_t deck = file_on_disk(c.name, c.bytes);

        std::atomic<int> done{0};
        int indexed = -1;
        std::thread worker(
            [&] { indexed = build_index(db, course, cancel, [&](const std::string&, int n, int) { done = n; }); });
        while (done == 0) std::this_thread::yield();
        cancel = true;
        worker.join();
        EXPECT_EQ(indexed, 1);
        EXPECT_EQ(db.get_file(first).indexed, 1);
        EXPECT_EQ(db.get_file(deck).indexed, 0);
        EXPECT_EQ(db.get_file(deck).index_note, "");
        EXPECT_TRUE(db.delete_file(deck));
    }
}

// The UI thread may run its own transactions, and roll them back, while the
// worker builds the index: neither may take in or undo the other's writes.
TEST_F(IndexBuild, UiTransactionsDuringTheBuildStayApart) {
    std::vector<int64_t> files;
    for (int i = 0; i < 300; ++i)
        files.push_back(file_on_disk("f" + std::to_string(i) + ".txt", "链表与二叉树 note " + std::to_string(i)));
    const std::string category = db.get_file(files[0]).category;
    std::atomic<bool> finished{false};
    int indexed = 0;
    std::thread worker([&] {
        indexed = build_index(db, course, cancel, nullptr);
        finished = true;
    });
    int failed = 0;
    do {
        if (!db.exec("BEGIN IMMEDIATE;")) {
            ++failed;
            continue;
        }
        db.set_file_meta(files[0], "作业", "已完成", "x");
        if (!db.exec("ROLLBACK;")) ++failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (!finished);
    worker.join();
    EXPECT_EQ(failed, 0) << db.err.str();
    EXPECT_EQ(indexed, 300);
    EXPECT_EQ(db.get_file(files[0]).category, category);
    EXPECT_EQ(search_library(db, "链表与二叉树", course.id, "", 500).size(), 300u);
    EXPECT_TRUE(db.exec("INSERT INTO fts(fts) VALUES('integrity-check');")) << db.err.str();
}

TEST(IndexTexts, LinesAndNotes) {
    EXPECT_EQ(index_progress_line(3, 12, "讲义.pdf"), "索引 (3/12)：讲义.pdf");
    EXPECT_EQ(index_done_line(4), "全文索引完成，成功索引 4 个文件");
    EXPECT_TRUE(index_progress_logged(1, 25));
    EXPECT_TRUE(index_progress_logged(20, 25));
    EXPECT_TRUE(index_progress_logged(25, 25));
    EXPECT_FALSE(index_progress_logged(7, 25));

    testkit::TempDir dir;
    testkit::write(dir / "blank.txt", "\r\r");
    ExtractResult r = index_text(dir / "blank.txt", "txt");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.note, "无可提取正文");
    testkit::write(dir / "ok.md", "# 标题");
    r = index_text(dir / "ok.md", "md");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "# 标题");
}

TEST_F(Search, StatusBarText) {
    doc("a.txt", "x");
    EXPECT_EQ(library_stats_text(db), "课程 1 ｜ 文件 1 ｜ 已索引 0 ｜ 共 0 B");
}

TEST_F(IndexBuild, LegacyOfficeFilesAreIndexedAndFound) {
    auto fixture = [](const std::string& name) {
        std::vector<uint8_t> b = testkit::read_fixture("legacy/" + name);
        return std::string(b.begin(), b.end());
    };
    int64_t doc = file_on_disk("大纲.doc", fixture("doc_lo.doc"));
    int64_t ppt = file_on_disk("第一讲.ppt", fixture("ppt_lo.ppt"));
    int64_t xls = file_on_disk("成绩.xls", fixture("xls_lo.xls"));
    int64_t locked = file_on_disk("加密.doc", fixture("doc_encrypted.doc"));
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(ids("平时成绩占百分之四十"), std::vector<int64_t>{doc});
    EXPECT_EQ(ids("顺序表与链表"), std::vector<int64_t>{ppt});
    EXPECT_EQ(ids("2023002"), std::vector<int64_t>{xls});
    EXPECT_EQ(db.get_file(locked).indexed, 0);
    EXPECT_EQ(db.get_file(locked).index_note, "文档已加密，需解密后才能提取正文");
}
