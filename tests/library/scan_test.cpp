/*
 * Tests scan_course against a course folder and library database provided by the LibraryEnv
 * fixture. Each test writes, deletes or retimes files under the course root and runs a scan. It
 * then checks the ScanStats counters, the stored FileRow fields read back through row_at, and the
 * progress lines gathered by collect(). A first scan with a null callback seeds the records that a
 * later scan compares against. The fixture's stop flag is read by every scan, so once a test sets
 * it, later scans in that test do nothing.
 */
#include "library_env.h"

#include "core/files.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/sha256.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/scan.h"

namespace {

using Scan = LibraryEnv;

// Joins a forward-slash relative path onto the course root as a wide path; stored rel_path values
// use backslashes instead, as the row_at lookups show.
std::wstring in(const Course& c, const std::string& rel) { return path_join(u16(c.root_path), u16(rel)); }

// Moves the file's modification time back by seconds_back while leaving its bytes alone, so a scan
// sees a change of time only.
void set_mtime(const std::wstring& path, int64_t seconds_back) {
    auto p = host_path(path);
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) -
                                            std::chrono::seconds(seconds_back));
}

}  // namespace

TEST_F(Scan, NewFilesGetCategoryTagsAndDigest) {
    Course c = make_course("高数");
    testkit::write(in(c, "作业/hw1.zip"), "zipdata");
    testkit::write(in(c, "课件/第1讲/intro.pdf"), "pdf");
    testkit::write(in(c, "资料/参考文献资料/a_final.PDF"), "ref");
    // An empty file is still recorded, but gets no digest and falls into the category "草稿".
    testkit::write(in(c, "empty.txt"), "");
    ScanStats st = scan_course(db, c, stop, collect());
    EXPECT_EQ(st.added, 4);
    EXPECT_EQ(st.updated + st.removed + st.unchanged, 0);

    FileRow hw = row_at(c, "作业\\hw1.zip");
    EXPECT_EQ(hw.category, "作业");
    EXPECT_EQ(hw.name, "hw1.zip");
    EXPECT_EQ(hw.ext, "zip");
    EXPECT_EQ(hw.size, 7);
    EXPECT_EQ(hw.sha256, sha256_file(in(c, "作业/hw1.zip")));
    EXPECT_EQ(hw.mtime, os::file_info(in(c, "作业/hw1.zip")).mtime);
    EXPECT_EQ(row_at(c, "课件\\第1讲\\intro.pdf").category, "课件");
    FileRow ref = row_at(c, "资料\\参考文献资料\\a_final.PDF");
    EXPECT_EQ(ref.category, "参考文献");
    EXPECT_EQ(ref.ext, "pdf");
    EXPECT_EQ(ref.tags, "版本:final,版本:Final,版本:FINAL");
    FileRow empty = row_at(c, "empty.txt");
    EXPECT_NE(empty.id, 0);
    EXPECT_EQ(empty.sha256, "");
    EXPECT_EQ(empty.category, "草稿");

    // Four files give a single progress line, "1/4", since progress is reported at files 1, 51,
    // 101 and so on.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "扫描到 4 个文件，开始同步…");
    EXPECT_EQ(lines[1], "已同步 1/4 …");
    EXPECT_EQ(lines[2], "扫描完成：新增 4，更新 0，移除 0，无变化 0");
}

TEST_F(Scan, MissingFolderChangesNothing) {
    Course c = make_course("物理");
    testkit::write(in(c, "a.txt"), "a");
    scan_course(db, c, stop, nullptr);
    // The root now names a folder that does not exist: the scan only reports an error line, and
    // the record from the first scan stays.
    c.root_path = u8(dir / "gone");
    ScanStats st = scan_course(db, c, stop, collect());
    EXPECT_EQ(st.added + st.updated + st.removed + st.unchanged, 0);
    EXPECT_EQ(lines, std::vector<std::string>{"[错误] 课程目录不存在：" + c.root_path});
    EXPECT_EQ(db.list_files(c.id, "").size(), 1u);
}

TEST_F(Scan, RootWithTrailingSeparatorsGivesTheSameRelativePaths) {
    Course c = make_course("地理");
    testkit::write(in(c, "课件/map.pdf"), "m");
    scan_course(db, c, stop, nullptr);
    // Two trailing backslashes on the root must not alter the relative paths, or the one file
    // would count as removed and added again instead of unchanged.
    c.root_path += "\\\\";
    ScanStats st = scan_course(db, c, stop, nullptr);
    EXPECT_EQ(st.unchanged, 1);
    EXPECT_EQ(st.added + st.removed, 0);
}

TEST_F(Scan, ChangedFilesKeepUserLabelsAndLoseTheIndex) {
    Course c = make_course("化学");
    testkit::write(in(c, "notes.md"), "same");
    testkit::write(in(c, "big.txt"), "content");
    scan_course(db, c, stop, nullptr);
    FileRow notes = row_at(c, "notes.md");
    FileRow big = row_at(c, "big.txt");
    ASSERT_TRUE(db.set_file_meta(notes.id, "作业", "已提交", "重要"));
    ASSERT_TRUE(db.set_file_indexed(notes.id, true, "ok"));

    // Same bytes with an earlier time still count as an update: user labels stay, the index flag
    // and note are cleared, and the recomputed digest equals the old one.
    set_mtime(in(c, "notes.md"), 3600);   // same content, other time
    testkit::write(in(c, "big.txt"), "");  // truncated
    ScanStats st = scan_course(db, c, stop, nullptr);
    EXPECT_EQ(st.updated, 2);
    EXPECT_EQ(st.added + st.removed + st.unchanged, 0);
    FileRow n2 = row_at(c, "notes.md");
    EXPECT_EQ(n2.category, "作业");
    EXPECT_EQ(n2.status, "已提交");
    EXPECT_EQ(n2.tags, "重要");
    EXPECT_EQ(n2.indexed, 0);
    EXPECT_EQ(n2.index_note, "");
    EXPECT_EQ(n2.sha256, notes.sha256);
    EXPECT_EQ(n2.mtime, notes.mtime - 3600);
    // Emptied: no digest, and the old one no longer vouches for the content.
    FileRow b2 = row_at(c, "big.txt");
    EXPECT_EQ(b2.size, 0);
    EXPECT_FALSE(big.sha256.empty());
    EXPECT_EQ(b2.sha256, "");

    // Nothing changed since the previous scan, so both files count as unchanged.
    st = scan_course(db, c, stop, nullptr);
    EXPECT_EQ(st.unchanged, 2);
    EXPECT_EQ(st.added + st.updated + st.removed, 0);
}

TEST_F(Scan, GoneFilesAreRemovedRenamedFilesStartAgain) {
    Course c = make_course("英语");
    testkit::write(in(c, "课件/Unit1.pptx"), "u1");
    testkit::write(in(c, "Notes.TXT"), "n");
    testkit::write(in(c, "old.doc"), "o");
    scan_course(db, c, stop, nullptr);
    ASSERT_TRUE(db.set_file_meta(row_at(c, "Notes.TXT").id, "参考文献", "", "x"));

    os::delete_file(in(c, "old.doc"));
    // Renamed in case only (delete and write: Wine keeps the old case on a rename).
    os::delete_file(in(c, "Notes.TXT"));
    testkit::write(in(c, "notes.txt"), "n");
    ScanStats st = scan_course(db, c, stop, nullptr);
    EXPECT_EQ(st.removed, 2);
    EXPECT_EQ(st.added, 1);
    EXPECT_EQ(st.unchanged, 1);
    std::vector<FileRow> rows = db.list_files(c.id, "");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(row_at(c, "notes.txt").category, "课件");   // a new file: the old labels are gone

    os::delete_file(in(c, "课件/Unit1.pptx"));
    os::delete_file(in(c, "notes.txt"));
    lines.clear();
    st = scan_course(db, c, stop, collect());
    EXPECT_EQ(st.removed, 2);
    // With every file gone, the start line reports zero and each record of the course is removed.
    EXPECT_EQ(lines.front(), "扫描到 0 个文件，开始同步…");
    EXPECT_TRUE(db.list_files(c.id, "").empty());
}

TEST_F(Scan, RecordOfAFileStillThereIsKeptThoughTheWalkMissedIt) {
    Course c = make_course("深层");
    std::string deep;
    // Thirty-three levels of "d/" put deep.txt where this walk does not reach: the scan adds only
    // top.txt. The record inserted by hand survives because the file still exists. It is removed
    // only once the file is deleted.
    for (int i = 0; i < 33; ++i) deep += "d/";
    testkit::write(in(c, deep + "deep.txt"), "deep");
    testkit::write(in(c, "top.txt"), "top");
    FileRow f;
    f.course_id = c.id;
    f.rel_path = deep + "deep.txt";
    replace_all(f.rel_path, "/", "\\");
    f.name = "deep.txt";
    f.category = "作业";
    ASSERT_TRUE(db.upsert_file(f));

    ScanStats st = scan_course(db, c, stop, nullptr);
    EXPECT_EQ(st.added, 1);
    EXPECT_EQ(st.removed, 0);
    EXPECT_EQ(row_at(c, f.rel_path).category, "作业");

    os::delete_file(in(c, deep + "deep.txt"));
    st = scan_course(db, c, stop, nullptr);
    EXPECT_EQ(st.removed, 1);
}

TEST_F(Scan, StopKeepsEveryOldRecord) {
    Course c = make_course("历史");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) testkit::write(in(c, name), name);
    scan_course(db, c, stop, nullptr);
    os::delete_file(in(c, "a.txt"));
    os::delete_file(in(c, "b.txt"));
    testkit::write(in(c, "n1.txt"), "1");
    testkit::write(in(c, "n2.txt"), "2");

    // Stop asked for while the first file is being handled.
    ScanStats st = scan_course(db, c, stop, [&](const std::string& line) {
        lines.push_back(line);
        // The first "已同步" line arrives while the first file is being handled, so stop is raised
        // mid-sync.
        if (line.rfind("已同步", 0) == 0) stop = true;
    });
    // Cleanup is skipped after a stop, so a.txt and b.txt keep their records; at most one of
    // n1.txt and n2.txt is synced.
    EXPECT_EQ(st.removed, 0);
    EXPECT_EQ(st.added + st.unchanged, 1);
    EXPECT_NE(row_at(c, "a.txt").id, 0);
    EXPECT_NE(row_at(c, "b.txt").id, 0);
    // The three records from the first scan, plus whatever the stopped scan added.
    EXPECT_EQ(db.list_files(c.id, "").size(), 3u + st.added);
    // The five lines are the start, one progress line, two abort lines and the summary, which
    // still reports "移除 0".
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "[中止] 扫描已取消");
    EXPECT_EQ(lines[3], "[中止] 已跳过\"清理失效记录\"，库里的数据保持不变");
    EXPECT_EQ(lines[4].rfind("扫描完成：", 0), 0u);
    EXPECT_NE(lines[4].find("移除 0"), std::string::npos);

    lines.clear();
    st = scan_course(db, c, stop, collect());   // stop still set: nothing at all
    EXPECT_EQ(st.added + st.updated + st.removed + st.unchanged, 0);
    EXPECT_EQ(lines.size(), 4u);
}

TEST_F(Scan, ProgressLineEveryFiftyFiles) {
    Course c = make_course("统计");
    // With 120 files, progress lines fall at files 1, 51 and 101.
    for (int i = 0; i < 120; ++i) testkit::write(in(c, "f" + std::to_string(i) + ".txt"), "x");
    scan_course(db, c, stop, collect());
    std::vector<std::string> progress;
    for (const std::string& l : lines)
        if (l.rfind("已同步", 0) == 0) progress.push_back(l);
    EXPECT_EQ(progress, (std::vector<std::string>{"已同步 1/120 …", "已同步 51/120 …", "已同步 101/120 …"}));
    EXPECT_EQ(lines.back(), "扫描完成：新增 120，更新 0，移除 0，无变化 0");
}

#ifdef _WIN32
// Files another program holds open for writing cannot be hashed: a new one is
// recorded without digest, and a known one loses the digest it had (the
// duplicate finder would otherwise take changed content for the old).
TEST_F(Scan, LockedFilesAreRecordedWithoutReadingThem) {
    Course c = make_course("锁");
    testkit::write(in(c, "known.docx"), "old");
    scan_course(db, c, stop, nullptr);
    const std::string old_digest = row_at(c, "known.docx").sha256;
    ASSERT_FALSE(old_digest.empty());

    os::File held_new, held_known;
    ASSERT_TRUE(held_new.create(in(c, "new.docx")));
    ASSERT_TRUE(held_new.write("new", 3));
    ASSERT_TRUE(held_known.create(in(c, "known.docx")));
    ASSERT_TRUE(held_known.write("newer", 5));
    // While the write handle is held, hashing fails and sha256_file gives an empty string.
    ASSERT_EQ(sha256_file(in(c, "known.docx")), "");

    ScanStats st = scan_course(db, c, stop, nullptr);
    EXPECT_EQ(st.added, 1);
    // new.docx is added with size 3 and known.docx updated to size 5, both with an empty digest.
    EXPECT_EQ(st.updated, 1);
    FileRow n = row_at(c, "new.docx");
    EXPECT_EQ(n.size, 3);
    EXPECT_EQ(n.sha256, "");
    FileRow k = row_at(c, "known.docx");
    EXPECT_EQ(k.size, 5);
    EXPECT_EQ(k.sha256, "");
}
#endif

// A rescan of an unchanged folder reads no file and writes no record: every
// record keeps a marker that any rewrite would replace, and files changed
// behind the scan's back (same size, same time) go unnoticed.
TEST_F(Scan, RescanOfTenThousandUnchangedFilesReadsNothing) {
    Course c = make_course("大库");
    const int kFiles = 10000;
    std::vector<std::wstring> paths;
    // Twenty subfolders, with file i placed in folder i % 20, so each holds 500 files.
    for (int d = 0; d < 20; ++d) make_dirs(in(c, "课件/d" + std::to_string(d)));
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(in(c, "课件/d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".txt"));
        std::string body = "content " + std::to_string(100000 + i);
        os::File f;
        ASSERT_TRUE(f.create(paths.back()));
        ASSERT_TRUE(f.write(body.data(), body.size()));
    }
    // One transaction around the first scan only saves 10,000 commits of setup.
    ASSERT_TRUE(db.exec("BEGIN;"));
    ScanStats st = scan_course(db, c, stop, nullptr);
    ASSERT_TRUE(db.exec("COMMIT;"));
    ASSERT_EQ(st.added, kFiles);
    // A 64-character marker the scan never writes: a record rewritten by the rescan would lose it,
    // and so would the indexed flag set beside it.
    const std::string marker(64, 'e');
    ASSERT_TRUE(db.exec("UPDATE files SET sha256='" + marker + "', indexed=1;"));

    // Every 50th file (200 of them) gets different bytes of the same length, "content 100000"
    // versus "CONTENT 100000" at 14 bytes each, and its old time back, so size and time both match
    // the record.
    for (size_t i = 0; i < paths.size(); i += 50) {
        auto when = std::filesystem::last_write_time(host_path(paths[i]));
        testkit::write(paths[i], "CONTENT 100000");
        std::filesystem::last_write_time(host_path(paths[i]), when);
    }
    st = scan_course(db, c, stop, nullptr);
    // All 10,000 count as unchanged, including the 200 whose bytes changed, since only size and
    // time are compared.
    EXPECT_EQ(st.unchanged, kFiles);
    EXPECT_EQ(st.added + st.updated + st.removed, 0);
    for (const FileRow& f : db.list_files(c.id, "")) {
        ASSERT_EQ(f.sha256, marker) << f.rel_path;
        ASSERT_EQ(f.indexed, 1) << f.rel_path;
    }
}
