// Text recognition as a stage of indexing: which files reach the recogniser,
// in what order, how often, with what progress, and what is stored. The same
// expectations hold in a build without the recogniser (every call answers
// kNoOcrNote) and with it (the words are read); where they differ the test
// asks ocr_available().
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "common/testkit.h"
#include "core/sha256.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/index_build.h"
#include "library/ocr_stage.h"
#include "store/db.h"
#include "text/extract.h"
#include "text/ocr.h"

namespace {

struct OcrStage : ::testing::Test {
    testkit::TempDir dir;
    Database db;
    Course course;
    std::atomic<bool> cancel{false};
    std::vector<std::string> files_seen;  // "name done/total"
    std::vector<std::string> pages_seen;  // ocr_progress_line of each page

    void SetUp() override {
        ASSERT_TRUE(db.open(dir / "q.db"));
        course = make_course("数据结构");
    }

    Course make_course(const std::string& name) {
        Course c;
        c.name = name;
        c.root_path = u8(dir / name);
        EXPECT_TRUE(db.add_course(c));
        return c;
    }

    int64_t add_file(const Course& c, const std::string& name, const std::string& bytes) {
        testkit::write(path_join(u16(c.root_path), u16("课件\\" + name)), bytes);
        FileRow f;
        f.course_id = c.id;
        f.rel_path = "课件\\" + name;
        f.name = name;
        f.ext = lower_ascii(u8(path_ext(u16(name))));
        EXPECT_TRUE(db.upsert_file(f));
        return f.id;
    }

    static std::string fixture(const std::string& name) {
        std::vector<uint8_t> b = testkit::read_fixture("scan/" + name);
        return std::string(b.begin(), b.end());
    }

    int run(const Course& c) {
        return build_index(
            db, c, cancel,
            [&](const std::string& name, int done, int total) {
                files_seen.push_back(name + " " + std::to_string(done) + "/" + std::to_string(total));
            },
            [&](const std::string& name, int page, int pages) {
                pages_seen.push_back(ocr_progress_line(page, pages, name));
            });
    }
    int run() { return run(course); }

    int64_t cached_rows() {
        sqlite3_stmt* st = nullptr;
        int64_t n = -1;
        if (sqlite3_prepare_v2(db.db, "SELECT count(*) FROM ocr_cache;", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return n;
    }

    // Whether page 1 of the file was reported.
    bool first_page_seen(const std::string& name) {
        return std::any_of(pages_seen.begin(), pages_seen.end(), [&](const std::string& line) {
            return line.rfind("OCR 第 1/", 0) == 0 && line.size() > name.size() &&
                   line.compare(line.size() - name.size(), name.size(), name) == 0;
        });
    }
};

// Ordinary text first for every file, then the scan and the picture, each
// handed to the recogniser once, page by page; the stored outcome carries
// the recogniser's note.
TEST_F(OcrStage, ScansAndPicturesAreRecognisedAfterOrdinaryText) {
    const int64_t scan = add_file(course, "大纲扫描.pdf", fixture("g4.pdf"));
    const int64_t photo = add_file(course, "板书.JPG", fixture("page.jpg"));
    const int64_t notes = add_file(course, "笔记.txt", "链表与二叉树");
    const uint64_t before = ocr_runs();

    const int indexed = run();
    EXPECT_EQ(ocr_runs() - before, 2u);
    ASSERT_EQ(files_seen.size(), 3u);
    EXPECT_EQ(files_seen[0], "笔记.txt 1/3");
    EXPECT_EQ(files_seen[2].substr(files_seen[2].size() - 3), "3/3");
    EXPECT_EQ(db.get_file(notes).indexed, 1);
    for (int64_t id : {scan, photo}) {
        const FileRow f = db.get_file(id);
        SCOPED_TRACE(f.name);
        if (ocr_available()) {
            EXPECT_EQ(f.indexed, 1);
            EXPECT_EQ(f.index_note.rfind(kOcrNote, 0), 0u) << f.index_note;
            EXPECT_NE(db.get_doc_body(id).find("数据结构"), std::string::npos);
            EXPECT_TRUE(first_page_seen(f.name));
        } else {
            EXPECT_EQ(f.indexed, 0);
            EXPECT_EQ(f.index_note, kNoOcrNote);
        }
    }
    EXPECT_EQ(indexed, ocr_available() ? 3 : 1);
    if (!ocr_available()) {
        EXPECT_TRUE(pages_seen.empty());
    }
}

// With the setting off nothing goes to the recogniser and the files keep the
// notes of their ordinary reading; turned on, the next run reads them.
TEST_F(OcrStage, TheSettingOffKeepsTheOrdinaryNotesUntilItIsOn) {
    const int64_t scan = add_file(course, "扫描.pdf", fixture("jpeg.pdf"));
    const int64_t photo = add_file(course, "照片.png", fixture("page.png"));
    EXPECT_TRUE(ocr_enabled(db));
    ASSERT_TRUE(set_ocr_enabled(db, false));
    const uint64_t before = ocr_runs();

    EXPECT_EQ(run(), 0);
    EXPECT_EQ(ocr_runs(), before);
    EXPECT_EQ(files_seen.size(), 2u);
    EXPECT_NE(db.get_file(scan).index_note.find("扫描版"), std::string::npos);
    EXPECT_EQ(db.get_file(photo).index_note, kPictureNote);

    ASSERT_TRUE(set_ocr_enabled(db, true));
    run();
    EXPECT_EQ(ocr_runs() - before, 2u);
    EXPECT_EQ(db.get_file(scan).indexed, ocr_available() ? 1 : 0);
    EXPECT_EQ(db.get_file(photo).index_note.rfind(ocr_available() ? kOcrNote : kNoOcrNote, 0), 0u);
}

// The cache is keyed by the bytes: an outcome kept for them is what an
// unchanged file gets, in any course, and the recogniser is not called.
TEST_F(OcrStage, AKeptOutcomeIsUsedForTheSameBytesInEveryCourse) {
    const std::string bytes = fixture("g3_2d.pdf");
    Sha256Stream digest;
    digest.update(bytes.data(), bytes.size());
    ASSERT_TRUE(db.put_ocr_text(digest.finish_hex(), {true, "散列表 开放寻址", kOcrNote}));
    const Course other = make_course("算法设计");
    const int64_t a = add_file(course, "第4周.pdf", bytes);
    const int64_t b = add_file(other, "第4周 副本.pdf", bytes);
    const uint64_t before = ocr_runs();

    EXPECT_EQ(run(course), 1);
    EXPECT_EQ(run(other), 1);
    EXPECT_EQ(ocr_runs(), before);
    EXPECT_TRUE(pages_seen.empty());
    for (int64_t id : {a, b}) {
        EXPECT_EQ(db.get_file(id).indexed, 1);
        EXPECT_EQ(db.get_file(id).index_note, kOcrNote);
        EXPECT_EQ(db.get_doc_body(id), "散列表 开放寻址");
    }
}

// A second indexing of an unchanged file does not read it again when the
// build has a recogniser; a build without one keeps nothing and asks again.
TEST_F(OcrStage, AnUnchangedFileIsRecognisedOnce) {
    const int64_t id = add_file(course, "讲义.png", fixture("page_bw.png"));
    const int64_t copy = add_file(make_course("离散数学"), "讲义.png", fixture("page_bw.png"));
    const uint64_t before = ocr_runs();
    run();
    const std::string first = db.get_doc_body(id);
    ASSERT_TRUE(db.unindex_doc(id));  // as a changed setting or a lost index would leave it
    run();
    run(db.get_course(db.get_file(copy).course_id));
    EXPECT_EQ(ocr_runs() - before, ocr_available() ? 1u : 3u);
    EXPECT_EQ(db.get_doc_body(id), first);
    EXPECT_EQ(db.get_doc_body(copy), first);
    EXPECT_EQ(cached_rows(), ocr_available() ? 1 : 0);
}

// A stop raised at the first page ends the recognition there: the file keeps
// its ordinary note, nothing is kept for it, the next scan is not touched.
// Without a recogniser no page is reported, so both scans are asked once.
TEST_F(OcrStage, AStopAtAPageLeavesTheScansAsTheyWere) {
    const int64_t a = add_file(course, "a.pdf", fixture("gray.pdf"));
    const int64_t b = add_file(course, "b.pdf", fixture("indexed.pdf"));
    const uint64_t before = ocr_runs();
    build_index(db, course, cancel, nullptr, [&](const std::string&, int, int) { cancel = true; });
    EXPECT_EQ(ocr_runs() - before, ocr_available() ? 1u : 2u);
    EXPECT_EQ(cached_rows(), 0);
    for (int64_t id : {a, b}) {
        EXPECT_EQ(db.get_file(id).indexed, 0);
        const std::string note = db.get_file(id).index_note;
        EXPECT_TRUE(note.find("扫描版") != std::string::npos || (!ocr_available() && note == kNoOcrNote)) << note;
    }
}

struct RaiseAt {
    std::atomic<bool>* flag;
    static void raise(void* self) { static_cast<RaiseAt*>(self)->flag->store(true); }
};

// A stop raised inside a page, at a known amount of work, ends the
// recognition within a small amount of further work and keeps nothing.
TEST_F(OcrStage, AStopWithinAPageEndsItByWork) {
    const std::wstring path = path_join(u16(course.root_path), L"课件\\p.png");
    add_file(course, "p.png", fixture("rotated.png"));
    std::atomic<bool> stop{false};
    RaiseAt at{&stop};
    Work work(&stop, kExtractWork);
    work.pause_at = 1;
    work.on_pause = &RaiseAt::raise;
    work.pause_arg = &at;
    const ExtractResult r = recognised_text(path, &db, work);
    if (ocr_available()) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.note, kExtractStopped);
        EXPECT_TRUE(stop.load());
        // A page's rows are recognised in bands; the work after the stop is
        // at most about one band's, far from the page's.
        EXPECT_LT(work.after_stop, uint64_t(4) << 20);
    } else {
        EXPECT_EQ(r.note, kNoOcrNote);
    }
    EXPECT_EQ(cached_rows(), 0);
}

// The reading `qf extract` prints: ordinary text as before, the recogniser's
// for a scan or picture, whose extension may be in capitals.
TEST_F(OcrStage, DocumentTextReadsScansThroughTheRecogniser) {
    const std::wstring txt = dir / "a.txt", png = dir / "B.PNG", pdf = dir / "c.pdf";
    testkit::write(txt, "二叉搜索树");
    testkit::write(png, fixture("page.png"));
    testkit::write(pdf, fixture("bw.pdf"));
    const uint64_t before = ocr_runs();
    EXPECT_EQ(document_text(txt, "txt", nullptr).text, "二叉搜索树");
    EXPECT_EQ(ocr_runs(), before);
    for (const std::wstring& p : {png, pdf}) {
        const ExtractResult r = document_text(p, u8(path_ext(p)), nullptr);
        if (ocr_available()) {
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.note.rfind(kOcrNote, 0), 0u);
            // The recogniser reads 叉 in 二叉 as 又 on the picture, as tesseract alone does.
            EXPECT_NE(r.text.find("数据结构"), std::string::npos);
            EXPECT_GT(r.work, 0u);
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.note, kNoOcrNote);
        }
    }
    EXPECT_EQ(ocr_runs() - before, 2u);
    // Ordinary reading alone never opens a picture.
    EXPECT_EQ(extract_text(dir / "missing.png", "png", 1000).note, kPictureNote);
}

// A database from before the cache gets the table when it is opened, keeping
// what it held.
TEST(OcrCache, ADatabaseFromBeforeItIsUpgraded) {
    testkit::TempDir dir;
    {
        Database old;
        ASSERT_TRUE(old.open(dir / "old.db"));
        ASSERT_TRUE(old.exec("DROP TABLE ocr_cache;"));
        ASSERT_TRUE(old.set_setting("root_dir", "D:\\课程"));
        Database::OcrText t;
        EXPECT_FALSE(old.get_ocr_text("ab", t));
        EXPECT_FALSE(old.put_ocr_text("ab", t));
    }
    Database db;
    ASSERT_TRUE(db.open(dir / "old.db"));
    EXPECT_EQ(db.get_setting("root_dir", ""), "D:\\课程");
    Database::OcrText t;
    EXPECT_FALSE(db.get_ocr_text("ab", t));
    ASSERT_TRUE(db.put_ocr_text("ab", {true, "栈与队列", kOcrNote}));
    ASSERT_TRUE(db.put_ocr_text("ab", {false, "", "未识别到文字"}));
    ASSERT_TRUE(db.get_ocr_text("ab", t));
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.note, "未识别到文字");
}

}  // namespace
