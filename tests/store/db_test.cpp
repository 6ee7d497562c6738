/*
 * Exercises the SQLite-backed Database store through its public calls, checking the results
 * against raw SQL on the same handle (db.db). Each Store test opens a fresh file in its own
 * temporary folder, and the course and file helpers insert rows through the store so that a test
 * starts from known data. Several tests open a second Database on the same file to act as a worker
 * or a competing writer, which covers locking, refused writes after a delete, and transaction
 * visibility. The full-text index is checked against docs with the FTS5 integrity-check command
 * after each change that touches both.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "common/testkit.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/utf.h"
#include "store/db.h"

namespace {

// The full-text integrity check that also compares the index with docs.
const char* const kCheckAgainstDocs = "INSERT INTO fts(fts, rank) VALUES('integrity-check', 1);";

// Opens at a path whose folders do not exist yet, so every test also relies on open creating them.
struct Store : ::testing::Test {
    testkit::TempDir dir;
    Database db;
    void SetUp() override { ASSERT_TRUE(db.open(dir / "new/folder/quillfolio.db")) << db.err.str(); }

    // Returns -1 when the statement cannot be prepared (for example, the table is missing) or
    // yields no row. The table name is pasted into the SQL, so only fixed names from the tests go
    // here.
    int64_t count(const std::string& table) {
        sqlite3_stmt* st = nullptr;
        std::string sql = "SELECT COUNT(*) FROM " + table + ";";
        if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return -1;
        int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }

    // Sets every column to a value other than its default so that a round trip can compare each
    // one. add_course fills c.id, which callers use as the foreign key. EXPECT rather than ASSERT
    // lets the helper still return a value.
    Course course(const std::string& name) {
        Course c;
        c.name = name;
        c.term = "2026-秋";
        c.teacher = "王老师";
        c.end_date = "2026-01-15";
        c.status = "进行中";
        c.root_path = u8(dir / name);
        c.note = "备注";
        c.hw_count = 3;
        EXPECT_TRUE(db.add_course(c)) << db.err.str();
        return c;
    }

    // The name and extension come from the relative path through the same path helpers the program
    // uses. Size 10 per file is what StatsAndIndexStat adds up to 20.
    FileRow file(int64_t course_id, const std::string& rel, const std::string& category) {
        FileRow f;
        f.course_id = course_id;
        f.rel_path = rel;
        f.name = u8(path_filename(u16(rel)));
        f.ext = u8(path_ext(u16(rel)));
        f.category = category;
        f.sha256 = std::string(64, 'a');
        f.size = 10;
        f.mtime = 1700000000;
        EXPECT_TRUE(db.upsert_file(f)) << db.err.str();
        return f;
    }
};

}  // namespace

TEST_F(Store, OpenCreatesFolderAndEveryTable) {
    EXPECT_TRUE(dir_exists(dir / "new/folder"));
    EXPECT_TRUE(file_exists(dir / "new/folder/quillfolio.db"));
    for (const char* t : {"settings", "courses", "files", "docs", "fts", "assignments", "tt_slots", "tt_entries"})
        EXPECT_EQ(count(t), 0) << t;
    // 1 is SQLite's serialized mode, in which one connection may be used from several threads.
    EXPECT_EQ(sqlite3_threadsafe(), 1);
}

TEST_F(Store, TrigramMatchFindsChineseWords) {
    Course c = course("数据结构");
    const int64_t a = file(c.id, "讲义.pdf", "课件").id, b = file(c.id, "notes.txt", "笔记").id;
    ASSERT_TRUE(db.index_doc(a, "讲义.pdf", "本课程介绍数据结构与算法分析的基本方法。"));
    ASSERT_TRUE(db.index_doc(b, "notes.txt", "Linked lists and trees"));
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.db, "SELECT rowid FROM fts WHERE fts MATCH ?;", -1, &st, nullptr), SQLITE_OK);
    // The term is quoted as a phrase; at four characters it is longer than a trigram, so the
    // trigram tokenizer can match it.
    sqlite3_bind_text(st, 1, "\"数据结构\"", -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st, 0), a);
    // Only the Chinese lecture notes match; the English body of b yields no second row.
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);

    // Re-indexing replaces the old entry; unindexing removes it.
    ASSERT_TRUE(db.index_doc(a, "讲义.pdf", "全新的内容"));
    EXPECT_EQ(db.get_doc_body(a), "全新的内容");
    EXPECT_TRUE(db.unindex_doc(a));
    EXPECT_EQ(db.get_doc_body(a), "");
    // b's document is still there, so exactly one row remains after a is unindexed.
    EXPECT_EQ(count("docs"), 1);
    EXPECT_TRUE(db.exec(kCheckAgainstDocs)) << db.err.str();
}

// FTS5 keeps its row count as the first varint of the averages record (id 1);
// a 'delete' for a document never stored would count it down all the same.
TEST_F(Store, FullTextRowCountFollowsTheDocuments) {
    // The first byte of the blob equals the varint's value only while the count is under 128,
    // which holds for these three documents.
    auto fts_rows = [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db.db, "SELECT block FROM fts_data WHERE id=1;", -1, &st, nullptr);
        int n = -1;
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_bytes(st, 0) > 0)
            n = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0))[0];
        sqlite3_finalize(st);
        return n;
    };
    Course c = course("C");
    std::vector<int64_t> ids;
    for (const char* rel : {"1.txt", "2.txt", "3.txt"}) ids.push_back(file(c.id, rel, "未分类").id);
    for (int64_t id : ids) ASSERT_TRUE(db.index_doc(id, "f.txt", "数据结构 " + std::to_string(id)));
    // Three files indexed give three rows.
    EXPECT_EQ(fts_rows(), 3);
    // Re-indexing ids[1] must not add a row, and removing ids[2] lowers the count by one (3 to 2).
    // If the unknown id 9999 counted down as well, the result would be 1.
    ASSERT_TRUE(db.index_doc(ids[1], "f.txt", "算法分析"));
    EXPECT_TRUE(db.unindex_doc(ids[2]));
    EXPECT_TRUE(db.unindex_doc(9999));
    EXPECT_EQ(fts_rows(), 2);
}

TEST_F(Store, ReopenKeepsRowsAndRunsSchemaAgain) {
    course("操作系统");
    ASSERT_TRUE(db.set_setting("root_dir", "D:\\课程"));
    db.close();
    // The second close must be a no-op before the reopen.
    db.close();  // closing twice is harmless
    // Opening an existing file runs the schema statements again; they must leave the stored rows
    // and settings alone.
    ASSERT_TRUE(db.open(dir / "new/folder/quillfolio.db")) << db.err.str();
    EXPECT_EQ(db.list_courses().size(), 1u);
    EXPECT_EQ(db.get_setting("root_dir", ""), "D:\\课程");
}

TEST_F(Store, Settings) {
    EXPECT_EQ(db.get_setting("root_dir", ""), "");
    EXPECT_EQ(db.get_setting("last_term", "2026-秋"), "2026-秋");
    ASSERT_TRUE(db.set_setting("root_dir", "D:\\课程"));
    ASSERT_TRUE(db.set_setting("root_dir", "E:\\x"));
    EXPECT_EQ(db.get_setting("root_dir", ""), "E:\\x");
    // Writing the same key twice replaces the value instead of adding a row.
    EXPECT_EQ(count("settings"), 1);
    ASSERT_TRUE(db.exec("INSERT INTO settings(k,v) VALUES('nul',NULL);"));
    // A NULL value reads as missing, so the default is returned.
    EXPECT_EQ(db.get_setting("nul", "dflt"), "dflt");
    // A quote in a value goes through a parameter, not into the SQL text.
    ASSERT_TRUE(db.set_setting("k'; DROP TABLE courses;--", "v'"));
    EXPECT_EQ(db.get_setting("k'; DROP TABLE courses;--", ""), "v'");
    // count returns -1 if the table were gone; 0 shows the injected text never ran as SQL.
    EXPECT_EQ(count("courses"), 0);
}

TEST_F(Store, ClosedDatabaseReportsOperationName) {
    db.close();
    EXPECT_FALSE(db.set_setting("a", "b"));
    // Errors on a closed database name the operation that failed.
    EXPECT_EQ(db.err.str(), "set_setting: 数据库未打开");
    EXPECT_EQ(db.get_setting("a", "d"), "d");
    Course c;
    c.name = "x";
    EXPECT_FALSE(db.add_course(c));
    EXPECT_EQ(db.err.str(), "add_course: 数据库未打开");
    EXPECT_TRUE(db.list_courses().empty());
    EXPECT_EQ(db.err.str(), "list_courses: 数据库未打开");
    int64_t a = 1, b = 1, d = 1;
    uint64_t s = 1;
    // The outputs start at 1 to show that stats zeroes them even when nothing can be read.
    db.stats(a, b, d, s);
    EXPECT_EQ(a + b + d + static_cast<int64_t>(s), 0);
}

TEST_F(Store, ExecFailureKeepsSqliteMessage) {
    EXPECT_FALSE(db.exec("SELEC nonsense;"));
    EXPECT_NE(db.err.str().find("syntax error"), std::string::npos);
    // err can be appended to a string literal and gives the same text as str().
    EXPECT_EQ("失败：" + db.err, "失败：" + db.err.str());
}

TEST_F(Store, CourseRoundTripAndUpdate) {
    Course c = course("数据结构");
    ASSERT_GT(c.id, 0);
    Course g = db.get_course(c.id);
    EXPECT_EQ(g.name, "数据结构");
    EXPECT_EQ(g.term, "2026-秋");
    EXPECT_EQ(g.teacher, "王老师");
    EXPECT_EQ(g.end_date, "2026-01-15");
    EXPECT_EQ(g.root_path, c.root_path);
    EXPECT_EQ(g.note, "备注");
    EXPECT_EQ(g.hw_count, 3);
    EXPECT_EQ(g.created_at, c.created_at);
    // created_at is set by the store in the 19-character "YYYY-MM-DD HH:MM:SS" form, with the
    // space at index 10.
    EXPECT_EQ(g.created_at.size(), 19u);
    EXPECT_EQ(g.created_at[10], ' ');

    g.name = "数据结构与算法";
    g.created_at = "1999-01-01 00:00:00";
    ASSERT_TRUE(db.update_course(g));
    Course h = db.get_course(c.id);
    EXPECT_EQ(h.name, "数据结构与算法");
    EXPECT_EQ(h.created_at, c.created_at);  // never changed by an update

    Course ghost = g;
    ghost.id = 9999;
    // Updating a missing id reports success but creates no row.
    EXPECT_TRUE(db.update_course(ghost));
    EXPECT_EQ(db.get_course(9999).id, 0);
    EXPECT_EQ(db.list_courses().size(), 1u);
}

// A record written again keeps what the user chose, but not a digest it does
// not carry: the stored one would vouch for content that may have changed.
TEST_F(Store, UpsertKeepsUserChoicesNotTheOldDigest) {
    Course c = course("线代");
    FileRow f = file(c.id, "课件\\第1讲.pdf", "课件");
    ASSERT_GT(f.id, 0);
    ASSERT_TRUE(db.set_file_meta(f.id, "作业", "已提交", "v2"));
    ASSERT_TRUE(db.set_file_indexed(f.id, true, ""));

    FileRow again = f;
    // With id 0, the upsert finds the existing row through the same course and relative path and
    // writes its id back into `again`.
    again.id = 0;
    again.category = "课件";
    again.sha256 = "";
    again.size = 99;
    ASSERT_TRUE(db.upsert_file(again));
    EXPECT_EQ(again.id, f.id);
    FileRow g = db.get_file(f.id);
    EXPECT_EQ(g.category, "作业");
    EXPECT_EQ(g.status, "已提交");
    EXPECT_EQ(g.tags, "v2");
    EXPECT_EQ(g.sha256, "");
    EXPECT_EQ(g.size, 99);
    // A record written without a digest clears the indexed flag and its note, so the file counts
    // as unindexed again.
    EXPECT_EQ(g.indexed, 0);
    EXPECT_EQ(g.index_note, "");

    // A non-empty digest in the new record replaces the stored one.
    again.sha256 = std::string(64, 'b');
    ASSERT_TRUE(db.upsert_file(again));
    EXPECT_EQ(db.get_file(f.id).sha256, std::string(64, 'b'));
}

TEST_F(Store, ListFilesFiltersAndOrders) {
    Course a = course("A"), b = course("B");
    file(a.id, "作业\\b.docx", "作业");
    file(a.id, "课件\\a.pdf", "课件");
    file(a.id, "作业\\a.docx", "作业");
    file(b.id, "作业\\z.docx", "作业");
    auto names = [](const std::vector<FileRow>& v) {
        std::vector<std::string> n;
        for (auto& f : v) n.push_back(f.name);
        return n;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(db.list_files(0, "")).size(), 4u);
    // Course 0 means every course; the category filter still applies across both courses.
    EXPECT_EQ(names(db.list_files(0, "作业")), (V{"a.docx", "b.docx", "z.docx"}));
    // The order is not by name alone: a.pdf under 课件 comes after b.docx under 作业.
    EXPECT_EQ(names(db.list_files(a.id, "")), (V{"a.docx", "b.docx", "a.pdf"}));
    EXPECT_EQ(names(db.list_files(a.id, "课件")), (V{"a.pdf"}));
    EXPECT_TRUE(db.list_files(b.id, "课件").empty());
}

TEST_F(Store, StatsAndIndexStat) {
    // The outputs are preset to 9 to show that stats overwrites them on an empty database.
    int64_t courses = 9, files = 9, indexed = 9;
    uint64_t size = 9;
    db.stats(courses, files, indexed, size);
    EXPECT_EQ(courses + files + indexed, 0);
    EXPECT_EQ(size, 0u);

    Course c = course("C"), empty = course("D");
    FileRow f = file(c.id, "a.txt", "未分类");
    file(c.id, "b.txt", "未分类");
    db.set_file_indexed(f.id, true, "");
    db.stats(courses, files, indexed, size);
    EXPECT_EQ(courses, 2);
    EXPECT_EQ(files, 2);
    EXPECT_EQ(indexed, 1);
    // Two files of 10 bytes each give 20.
    EXPECT_EQ(size, 20u);

    int total = -1, done = -1;
    // index_stat returns the SQLite result code and fills total and done; a course with no files
    // gives 0 and 0.
    EXPECT_EQ(db.index_stat(c.id, total, done), SQLITE_OK);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(db.index_stat(empty.id, total, done), SQLITE_OK);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(done, 0);
}

TEST_F(Store, DeleteCourseRemovesItsRowsButNotTheFolder) {
    Course c = course("Gone"), keep = course("Keep");
    // The folder is created on disk so that the test can check delete_course leaves it in place.
    make_dirs(u16(c.root_path));
    FileRow f = file(c.id, "a.txt", "未分类");
    FileRow k = file(keep.id, "k.txt", "未分类");
    db.index_doc(f.id, f.name, "some body text");
    db.index_doc(k.id, k.name, "kept body text");
    ASSERT_TRUE(db.exec("INSERT INTO assignments(course_id,seq,title) VALUES(" + std::to_string(c.id) + ",1,'x');"));

    ASSERT_TRUE(db.delete_course(c.id)) << db.err.str();
    EXPECT_EQ(db.get_course(c.id).id, 0);
    EXPECT_TRUE(db.list_files(c.id, "").empty());
    EXPECT_EQ(count("assignments"), 0);
    // Only Keep's document survives; the deleted course's document goes with its file row.
    EXPECT_EQ(count("docs"), 1);
    EXPECT_EQ(db.get_doc_body(k.id), "kept body text");
    EXPECT_TRUE(dir_exists(u16(c.root_path)));
    EXPECT_TRUE(db.exec(kCheckAgainstDocs)) << db.err.str();
}

TEST_F(Store, DeleteFileRemovesRowAndText) {
    Course c = course("F");
    FileRow f = file(c.id, "a.txt", "未分类");
    db.index_doc(f.id, f.name, "text");
    ASSERT_TRUE(db.delete_file(f.id));
    EXPECT_EQ(db.get_file(f.id).id, 0);
    EXPECT_EQ(count("docs"), 0);
}

TEST_F(Store, DeleteFilesInOneGoSparesOnlyARefusedRow) {
    Course c = course("G");
    std::vector<int64_t> ids;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        FileRow f = file(c.id, name, "未分类");
        db.index_doc(f.id, f.name, "text");
        ids.push_back(f.id);
    }
    // The trigger aborts the delete of b.txt only. delete_files must then carry on with the other
    // ids and return how many it removed (2), leaving b's row and its text.
    ASSERT_TRUE(db.exec("CREATE TRIGGER keep_b BEFORE DELETE ON files WHEN OLD.name='b.txt' "
                        "BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    EXPECT_EQ(db.delete_files(ids), 2u);
    EXPECT_EQ(db.get_file(ids[0]).id, 0);
    EXPECT_EQ(db.get_file(ids[1]).name, "b.txt");
    EXPECT_EQ(db.get_file(ids[2]).id, 0);
    EXPECT_EQ(count("docs"), 1);
}

// What a worker still holds after the UI deleted its course: none of its
// writes may leave a record behind, and the full-text index stays whole.
TEST_F(Store, WritesForADeletedCourseAreRefused) {
    Course c = course("Gone");
    FileRow f = file(c.id, "a.txt", "未分类");
    // A second connection on the same file stands in for a worker thread that outlives the course.
    Database worker;
    ASSERT_TRUE(worker.open(dir / "new/folder/quillfolio.db"));
    ASSERT_TRUE(db.delete_course(c.id)) << db.err.str();

    FileRow again = f;
    again.rel_path = "b.txt";
    EXPECT_FALSE(worker.upsert_file(again));
    EXPECT_EQ(worker.err.str(), "upsert_file: 课程已被删除，文件记录未写入");
    Assignment a;
    a.course_id = c.id;
    a.seq = 1;
    EXPECT_FALSE(worker.add_assignment(a));
    EXPECT_EQ(worker.err.str(), "add_assignment: 课程已被删除，作业记录未写入");
    // The refused index_doc inside an explicit transaction must not abort it, so the COMMIT that
    // follows still succeeds.
    ASSERT_TRUE(worker.exec("BEGIN IMMEDIATE;"));
    EXPECT_FALSE(worker.index_doc(f.id, f.name, "正文"));
    EXPECT_EQ(worker.err.str(), "index_doc: 文件记录已被删除，正文未写入");
    // No file row matches, and the call still counts as success.
    EXPECT_TRUE(worker.set_file_indexed(f.id, true, ""));  // touches no row
    ASSERT_TRUE(worker.exec("COMMIT;"));

    for (const char* t : {"files", "docs", "assignments"}) EXPECT_EQ(count(t), 0) << t;
    EXPECT_TRUE(db.exec(kCheckAgainstDocs)) << db.err.str();
}

// The loser of the write lock waits up to its busy timeout: a short hold is
// waited out, a long one fails with a reason the user can read, and neither
// side loses what it wrote.
TEST_F(Store, TwoConnectionsShareTheWriteLock) {
    Course c = course("Busy");
    Database other;
    ASSERT_TRUE(other.open(dir / "new/folder/quillfolio.db"));

    // `other` holds the write lock. The thread commits after 300 ms, and db's add_course has to
    // wait that long within its busy timeout to succeed.
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE;"));
    ASSERT_TRUE(other.exec("INSERT INTO settings(k,v) VALUES('other','1');"));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("COMMIT;");
    });
    Course waited;
    waited.name = "Waited";
    EXPECT_TRUE(db.add_course(waited)) << db.err.str();
    release.join();
    EXPECT_EQ(db.get_setting("other", ""), "1");

    // The timeout is cut to 50 ms so that the next hold is not waited out.
    sqlite3_busy_timeout(db.db, 50);
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE;"));
    EXPECT_FALSE(db.delete_course(c.id));
    EXPECT_EQ(db.err.str(), std::string("delete_course: ") + kBusyText);
    EXPECT_FALSE(db.exec("BEGIN IMMEDIATE;"));
    // Raw exec failures carry the busy text with no operation prefix.
    EXPECT_EQ(db.err.str(), kBusyText);
    other.exec("COMMIT;");
    // Busy and Waited: the refused delete removed nothing.
    EXPECT_EQ(db.list_courses().size(), 2u);
    EXPECT_TRUE(db.delete_course(c.id)) << db.err.str();
}

TEST_F(Store, WorkerDbHasItsOwnConnectionToTheSameFile) {
    // For a file database, WorkerDb opens its own connection, so uncommitted work on it is
    // invisible to db.
    WorkerDb worker(db);
    ASSERT_NE(&worker.get(), &db);
    ASSERT_TRUE(worker.get().exec("BEGIN IMMEDIATE;"));
    Course c;
    c.name = "in the worker's transaction";
    ASSERT_TRUE(worker.get().add_course(c));
    EXPECT_TRUE(db.list_courses().empty());  // not committed, not seen
    worker.get().exec("ROLLBACK;");

    Database memory;
    ASSERT_TRUE(memory.open(L":memory:"));
    // A second connection to ":memory:" would be a different empty database, so WorkerDb hands
    // back the original.
    WorkerDb shared(memory);
    EXPECT_EQ(&shared.get(), &memory);
}

TEST_F(Store, ExpectedAssignmentCountIsBounded) {
    Course c = course("Big");
    c.hw_count = 2147483647;
    ASSERT_TRUE(db.update_course(c));
    // hw_count is clamped to kMaxHwCount when written and also when read, and negatives read as 0.
    EXPECT_EQ(db.get_course(c.id).hw_count, kMaxHwCount);
    ASSERT_TRUE(db.exec("UPDATE courses SET hw_count=99999999999;"));  // written by an older version
    EXPECT_EQ(db.get_course(c.id).hw_count, kMaxHwCount);
    ASSERT_TRUE(db.exec("UPDATE courses SET hw_count=-5;"));
    EXPECT_EQ(db.list_courses()[0].hw_count, 0);
}

// A database from before the full-text triggers may hold documents of removed
// files and an index that drifted from them; opening it repairs both once.
TEST(StoreRepair, OlderDatabaseIsRepairedOnOpen) {
    testkit::TempDir dir;
    const std::wstring path = dir / "q.db";
    int64_t kept = 0;
    {
        Database db;
        ASSERT_TRUE(db.open(path));
        Course c;
        c.name = "C";
        c.root_path = "x";
        ASSERT_TRUE(db.add_course(c));
        FileRow f;
        f.course_id = c.id;
        f.rel_path = "keep.txt";
        ASSERT_TRUE(db.upsert_file(f));
        kept = f.id;
        ASSERT_TRUE(db.index_doc(kept, "keep.txt", "原来的正文内容"));
        f.rel_path = "stray.txt";
        ASSERT_TRUE(db.upsert_file(f));
        ASSERT_TRUE(db.index_doc(f.id, "stray.txt", "走失的文档内容"));
        // Drops the triggers that keep fts in step, removes a file row while leaving its document,
        // edits a body behind the index's back, and resets user_version so that the next open runs
        // the repair.
        ASSERT_TRUE(db.exec("DROP TRIGGER files_ad; DROP TRIGGER docs_au; DELETE FROM files WHERE id=" +
                            std::to_string(f.id) + "; UPDATE docs SET body='改过的正文内容' WHERE file_id=" +
                            std::to_string(kept) + "; PRAGMA user_version=0;"));
        // The integrity check fails, which confirms the drift before reopening.
        ASSERT_FALSE(db.exec(kCheckAgainstDocs));
    }
    Database db;
    ASSERT_TRUE(db.open(path)) << db.err.str();
    EXPECT_TRUE(db.exec(kCheckAgainstDocs)) << db.err.str();
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.db, "SELECT COUNT(*) FROM docs;", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The stray file's document is gone and only the kept one remains.
    EXPECT_EQ(sqlite3_column_int64(st, 0), 1);
    sqlite3_finalize(st);
    auto matches = [&](const char* q) {
        sqlite3_stmt* m = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db.db, "SELECT COUNT(*) FROM fts WHERE fts MATCH ?;", -1, &m, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(m, 1, q, -1, SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(m), SQLITE_ROW);
        const int64_t n = sqlite3_column_int64(m, 0);
        sqlite3_finalize(m);
        return n;
    };
    // The index is rebuilt from the edited body, so the old text no longer matches.
    EXPECT_EQ(matches("改过的正文"), 1);
    EXPECT_EQ(matches("原来的正文"), 0);
    // The short-term index is built afresh for it, and agrees once filled.
    EXPECT_EQ(db.short_index_pending(), 1);
    std::atomic<bool> stop{false};
    // No stop is requested and no progress callback is passed.
    EXPECT_TRUE(db.fill_short_index(stop, nullptr));
    EXPECT_TRUE(db.exec("INSERT INTO fts_short(fts_short, rank) VALUES('integrity-check', 1);")) << db.err.str();
}

TEST(StoreDefaults, DatabaseLivesUnderTheUserDataFolder) {
    std::wstring p = default_db_path();
    EXPECT_EQ(path_filename(p), L"quillfolio.db");
    EXPECT_EQ(path_filename(path_parent(p)), L"Quillfolio");
}

TEST(StoreDefaults, OpenFailureIsReported) {
    testkit::TempDir dir;
    // A plain file stands where a folder is needed, so open cannot create the path.
    testkit::write(dir / "afile", "x");
    Database db;
    EXPECT_FALSE(db.open(dir / "afile/sub/q.db"));
    // rfind at position 0 tests that the message starts with this prefix.
    EXPECT_EQ(db.err.str().rfind("无法打开数据库：", 0), 0u) << db.err.str();
}
