#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <chrono>
#include <thread>

#include "common/testkit.h"
#include "core/os.h"
#include "core/util.h"
#include "text/extract.h"
#include "library/index_build.h"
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

    // A body stored without a full-text entry (the store's trigger adds one;
    // it is taken out again): only the LIKE scan can find it.
    void body_only(int64_t id, const std::string& body) {
        for (const char* sql : {"INSERT INTO docs(file_id,name,body) VALUES(?,'',?);",
                                "INSERT INTO fts(fts,rowid,name,body) VALUES('delete',?,'',?);"}) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db.db, sql, -1, &st, nullptr);
            sqlite3_bind_int64(st, 1, id);
            sqlite3_bind_text(st, 2, body.c_str(), -1, SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
            sqlite3_finalize(st);
        }
    }

    std::vector<int64_t> ids(const std::string& q, const std::string& ext = "") {
        std::vector<int64_t> out;
        for (const SearchHit& h : db.search(q, 0, ext, 500)) out.push_back(h.file_id);
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST_F(Search, LongTermsUseTheIndexShortOnesTheLikeScan) {
    int64_t a = doc("a.txt", "本学期学习数据结构与算法");
    int64_t b = doc("b.txt", "");
    body_only(b, "另一份数据结构笔记");
    EXPECT_EQ(ids("数据结构"), std::vector<int64_t>{a});        // MATCH finds only the indexed one
    EXPECT_EQ(ids("数据"), (std::vector<int64_t>{a, b}));       // LIKE sees every body
}

TEST_F(Search, ShortWordsAreDroppedFromMatchButKeptInTheFallbackPhrase) {
    int64_t a = doc("a.txt", "only wxyz here");
    int64_t b = doc("b.txt", "");
    body_only(b, "the phrase ab wxyz");
    EXPECT_EQ(ids("ab wxyz"), std::vector<int64_t>{a});
    EXPECT_EQ(ids("ab wxyz-nothing"), std::vector<int64_t>{});
    EXPECT_EQ(ids("ab"), std::vector<int64_t>{b});
}

TEST_F(Search, QuotesAndLikeWildcardsAreLiteral) {
    int64_t q = doc("q.txt", "he said \"hello\" twice");
    EXPECT_EQ(ids("said \"hello\""), std::vector<int64_t>{q});
    int64_t p = doc("p.txt", "growth 5% yearly");
    doc("n.txt", "growth 50 yearly");
    EXPECT_EQ(ids("5%"), std::vector<int64_t>{p});
    int64_t u = doc("u.txt", "a_b");
    doc("v.txt", "axb");
    EXPECT_EQ(ids("_b"), std::vector<int64_t>{u});
    EXPECT_TRUE(ids("   ").empty());
}

TEST_F(Search, RankingAndFields) {
    doc("old.txt", "graph theory", 1000);
    int64_t fresh = doc("new.txt", "graph theory", 2000);
    int64_t named = doc("graph.txt", "graph", 10);
    std::vector<SearchHit> hits = db.search("graph", 0, "", 500);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].file_id, named);  // 5 for the name + 2 for the body
    EXPECT_EQ(hits[0].score, 7);
    EXPECT_EQ(hits[1].file_id, fresh);  // equal scores: newer first
    EXPECT_EQ(hits[1].course_name, "数据结构");
    EXPECT_EQ(hits[1].rel_path, "未分类\\new.txt");
    EXPECT_TRUE(hits[1].body_hit);
    EXPECT_EQ(hits[1].snippet, "graph theory");
}

TEST_F(Search, NameOnlyHitWithoutBody) {
    int64_t id = doc("期末复习提纲.pdf", "", 1, "pdf");
    std::vector<SearchHit> hits = db.search("复习", 0, "", 500);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].file_id, id);
    EXPECT_FALSE(hits[0].body_hit);
    EXPECT_EQ(hits[0].snippet, "(未建立正文索引)");
    EXPECT_EQ(hits[0].score, 5);
}

TEST_F(Search, CourseExtensionAndLimitFilters) {
    int64_t t = doc("a.txt", "linear algebra notes");
    int64_t m = doc("b.md", "linear algebra notes", 1, "md");
    EXPECT_EQ(ids("algebra", "md"), std::vector<int64_t>{m});
    EXPECT_EQ(ids("al", "txt"), std::vector<int64_t>{t});
    EXPECT_TRUE(db.search("algebra", course.id + 1, "", 500).empty());
    EXPECT_EQ(db.search("algebra", course.id, "", 500).size(), 2u);
    EXPECT_EQ(db.search("algebra", 0, "", 1).size(), 1u);
}

// A query whose terms all have three characters or more skips the LIKE scan
// when the index finds nothing. That is only sound if the index finds every
// document the LIKE scan would: checked here against the LIKE scan itself.
TEST_F(Search, IndexFindsWhateverTheLikeScanFinds) {
    const char* const bodies[] = {
        "Linear Algebra 线性代数 第一章", "MATRIX multiplication, matrix; Matrix", "C++ 程序设计：第一章（上）",
        "全角 ＡＢＣ ｍａｔｒｉｘ 字母", "Ärger über Öl und ärger", "50% off_the 'quoted' \"word\"",
        "数据结构与算法。期末复习提纲", "tab\tseparated\ttext and  double  spaces", "KELVIN kelvin \u212Aelvin"};
    for (size_t i = 0; i < std::size(bodies); ++i) doc("d" + std::to_string(i) + ".txt", bodies[i]);
    const int64_t undocumented = doc("Matrix笔记.txt", "");  // a name outside the index
    const char* const queries[] = {
        "algebra", "ALGEBRA", "AlGeBrA", "linear algebra", "matrix", "MATRIX,", "Matrix; multiplication",
        "c++", "C++ 程序", "程序设计：", "：第一章（", "ＡＢＣ", "ａｂｃ", "abc", "ｍａｔｒｉｘ", "ärger",
        "ÄRGER", "Ärger über", "50% off", "off_the", "'quoted'", "\"word\"", "数据结构", "复习提纲",
        "算法。期末", "tab\tseparated", "double  spaces", "kelvin", "\u212Aelvin", "nothing-here",
        "线性代数 第二章"};
    for (const char* q : queries) {
        std::vector<int64_t> like;
        const std::string pattern = "%" + std::string(q) + "%";
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.db,
                                     "SELECT f.id FROM files f JOIN docs d ON d.file_id=f.id WHERE f.name LIKE ?1 "
                                     "OR d.body LIKE ?1 ORDER BY f.id;",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(st, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) like.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        const std::vector<int64_t> found = ids(q);
        EXPECT_TRUE(std::includes(found.begin(), found.end(), like.begin(), like.end())) << q;
    }
    // Where the index finds nothing, names of files without a document are still searched,
    // a document taken out of the index included.
    EXPECT_EQ(ids("matrix笔记"), std::vector<int64_t>{undocumented});
    const int64_t dropped = doc("Matrix复习.txt", "线性代数");
    ASSERT_TRUE(db.set_file_indexed(dropped, true, ""));
    ASSERT_TRUE(db.unindex_doc(dropped));
    EXPECT_EQ(ids("matrix复习"), std::vector<int64_t>{dropped});
}

TEST_F(Search, LimitKeepsTheBestRankedHits) {
    // Eight weak hits first, then two strong ones: the limit of two keeps the strong.
    for (int i = 0; i < 8; ++i) doc("w" + std::to_string(i) + ".txt", "kernel " + std::string(400, 'x'));
    int64_t s1 = doc("s1.txt", "kernel kernel kernel kernel");
    int64_t s2 = doc("s2.txt", "kernel kernel kernel");
    std::vector<int64_t> two;
    for (const SearchHit& h : db.search("kernel", 0, "", 2)) two.push_back(h.file_id);
    EXPECT_EQ(two, (std::vector<int64_t>{s1, s2}));
    // Below the limit nothing is cut and the order is the score's.
    std::vector<SearchHit> all = db.search("kernel", 0, "", 500);
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[0].file_id, s1);
    EXPECT_EQ(all[1].file_id, s2);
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
    file_on_disk("photo.png", "not text");  // not indexable: never visited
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
    EXPECT_EQ(db.search("链表与二叉树", course.id, "", 500).size(), 300u);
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
