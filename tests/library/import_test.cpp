/*
 * Tests importing files into a course. import_files copies each outside file into the category
 * folder suggested for it, under a name not yet taken. A file already inside the course folder is
 * instead recorded where it lies. Each file gets a record with hash, size and mtime, and the run
 * posts progress and a summary log line. While it runs, the course is listed in the
 * kImportsUnderWay setting, so recover_imports can record copies a killed run left.
 * expand_import_paths turns dropped folders into file lists.
 */
#include "library_env.h"

#include "core/files.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/sha256.h"
#include "core/utf.h"
#include "library/import.h"

namespace {

// Each test gets a fresh course 高数. in() builds a path inside its folder, and run() sends log
// lines to lines and progress values to percents.
struct Import : LibraryEnv {
    std::vector<int> percents;
    Course course;

    void SetUp() override {
        LibraryEnv::SetUp();
        course = make_course("高数");
    }
    std::wstring in(const std::string& rel) { return path_join(u16(course.root_path), u16(rel)); }
    ImportCounts run(const std::vector<std::wstring>& files) {
        return import_files(db, files, course, stop, collect(), [this](int p) { percents.push_back(p); });
    }
};

}  // namespace

TEST_F(Import, CopiesIntoTheCategoryFolderUnderAFreeName) {
    const std::wstring src = dir / "outside/Lecture 3.PDF";
    const std::wstring readme = dir / "outside/README";
    testkit::write(src, "slides");
    testkit::write(readme, "read me");
    testkit::write(in("未分类/README"), "already here");

    ImportCounts r = run({src, src, readme});
    EXPECT_EQ(r.ok, 3);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(testkit::read(in("课件/Lecture 3.PDF")), "slides");
    // The numbered copy gets a lower-case extension, while the first copy keeps the source's
    // "PDF".
    EXPECT_EQ(testkit::read(in("课件/Lecture 3(2).pdf")), "slides");
    EXPECT_EQ(testkit::read(in("未分类/README")), "already here");
    // A name with no extension gets the number at the end. The existing file is never overwritten.
    EXPECT_EQ(testkit::read(in("未分类/README(2)")), "read me");
    EXPECT_EQ(testkit::read(src), "slides");

    // Relative paths in records use backslashes, and the stored extension is lower-case.
    FileRow f = row_at(course, "课件\\Lecture 3.PDF");
    EXPECT_EQ(f.category, "课件");
    EXPECT_EQ(f.name, "Lecture 3.PDF");
    EXPECT_EQ(f.ext, "pdf");
    EXPECT_EQ(f.size, 6);
    EXPECT_EQ(f.mtime, os::file_info(in("课件/Lecture 3.PDF")).mtime);
    EXPECT_EQ(f.sha256, sha256_file(src));
    EXPECT_NE(row_at(course, "课件\\Lecture 3(2).pdf").id, f.id);
    EXPECT_EQ(row_at(course, "未分类\\README(2)").category, "未分类");
    EXPECT_EQ(lines, std::vector<std::string>{"导入完成：成功 3，失败 0（分类建议已自动应用）"});
    // Three files give 33 (1 of 3, rounded down) and then a final 100.
    EXPECT_EQ(percents, (std::vector<int>{33, 100}));
}

TEST_F(Import, FileInsideTheCourseIsRecordedWhereItLies) {
    testkit::write(in("作业/hw1.docx"), "hw");
    testkit::write(in("loose_draft.docx"), "d");
    ImportCounts r = run({in("作业/hw1.docx"), in("loose_draft.docx")});
    EXPECT_EQ(r.ok, 2);
    EXPECT_EQ(row_at(course, "作业\\hw1.docx").category, "作业");
    // A loose file at the course root gets a suggested category but is not moved.
    EXPECT_EQ(row_at(course, "loose_draft.docx").category, "草稿");
    EXPECT_FALSE(file_exists(in("作业/hw1(2).docx")));
    EXPECT_FALSE(file_exists(in("草稿/loose_draft.docx")));
    EXPECT_EQ(db.list_files(course.id, "").size(), 2u);

    // Imported again: the user's labels stay.
    FileRow hw = row_at(course, "作业\\hw1.docx");
    ASSERT_TRUE(db.set_file_meta(hw.id, "课件", "已提交", "t"));
    // A second import of the same file reuses its record and keeps the category and status set by
    // the user.
    run({in("作业/hw1.docx")});
    FileRow again = row_at(course, "作业\\hw1.docx");
    EXPECT_EQ(again.id, hw.id);
    EXPECT_EQ(again.category, "课件");
    EXPECT_EQ(again.status, "已提交");
}

TEST_F(Import, FailuresAreCountedAndNothingIsOverwritten) {
    const std::wstring ok = dir / "src/a.txt";
    testkit::write(ok, "a");
    make_dirs(dir / "src/folder");
    // A missing path and a directory each count as a failure.
    ImportCounts r = run({dir / "src/missing.txt", dir / "src/folder", ok});
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(percents, (std::vector<int>{100}));   // failures post no progress
    EXPECT_EQ(lines.back(), "导入完成：成功 1，失败 2（分类建议已自动应用）");

    // Every numbered name taken: the copy fails instead of replacing a file.
    const std::wstring src = dir / "src/full.zip";
    testkit::write(src, "new");
    testkit::write(in("归档/full.zip"), "keep");
    for (int n = 2; n <= 998; ++n) testkit::write(in("归档/full(" + std::to_string(n) + ").zip"), "keep");
    // With the base name and (2) through (998) all taken, there is no free name, so the copy fails
    // and no record is made.
    r = run({src});
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(testkit::read(in("归档/full.zip")), "keep");
    EXPECT_EQ(testkit::read(in("归档/full(998).zip")), "keep");
    // row_at returns a default row with id 0 when no record matches.
    EXPECT_TRUE(row_at(course, "归档\\full.zip").id == 0);

    os::delete_file(in("归档/full(998).zip"));
    r = run({src});
    EXPECT_EQ(r.ok, 1);
    // Number 998 is still tried, so freeing it lets the copy succeed.
    EXPECT_EQ(testkit::read(in("归档/full(998).zip")), "new");

    // A folder holds a name as a file does.
    const std::wstring notes = dir / "src/s9.md";
    testkit::write(notes, "n");
    make_dirs(in("草稿/s9.md"));
    EXPECT_EQ(run({notes}).ok, 1);
    // A directory named s9.md in the target folder takes the name, so the copy goes to s9(2).md.
    EXPECT_EQ(testkit::read(in("草稿/s9(2).md")), "n");
}

// Records are written in groups: every file of a run larger than one group is
// recorded, and a record the database refuses in the middle of a group costs
// that file alone.
TEST_F(Import, RefusedRecordInAGroupCostsOnlyItsFile) {
    // The trigger makes the database refuse exactly one insert, n150.txt, in the middle of the
    // run.
    ASSERT_TRUE(db.exec("CREATE TRIGGER refuse BEFORE INSERT ON files WHEN NEW.name='n150.txt' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    std::vector<std::wstring> files;
    for (int i = 0; i < 300; ++i) {
        files.push_back(dir / ("src/n" + std::to_string(i) + ".txt"));
        testkit::write(files.back(), std::to_string(i));
    }
    ImportCounts r = run(files);
    EXPECT_EQ(r.ok, 299);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(db.list_files(course.id, "").size(), 299u);
    EXPECT_EQ(row_at(course, "草稿\\n149.txt").sha256, sha256_file(files[149]));
    // The size is 3 because each file holds its own index as text, "151" here.
    EXPECT_EQ(row_at(course, "草稿\\n151.txt").size, 3);
    EXPECT_EQ(row_at(course, "草稿\\n299.txt").size, 3);
    EXPECT_TRUE(file_exists(in("草稿/n150.txt")));   // the copy stays for a later scan
    ASSERT_EQ(lines.size(), 2u);
    // The error line starts with the relative path and carries the database's message; the summary
    // is the second line.
    EXPECT_EQ(lines[0].rfind("[错误] 无法记录：草稿\\n150.txt", 0), 0u);
    EXPECT_NE(lines[0].find("refused"), std::string::npos);
}

TEST_F(Import, ProgressForTwelveFiles) {
    std::vector<std::wstring> files;
    for (int i = 0; i < 12; ++i) {
        files.push_back(dir / ("src/f" + std::to_string(i) + ".txt"));
        testkit::write(files.back(), std::to_string(i));
    }
    EXPECT_EQ(run(files).ok, 12);
    // Expected values are 1, 6 and 11 of 12 files, rounded down (8.33 → 8, 91.67 → 91), then the
    // final 100.
    EXPECT_EQ(percents, (std::vector<int>{8, 50, 91, 100}));
}

TEST_F(Import, StopKeepsWhatWasCopied) {
    std::vector<std::wstring> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(dir / ("src/s" + std::to_string(i) + ".md"));
        testkit::write(files.back(), "x");
    }
    // The progress callback raises stop after the first file, so only s0 is copied.
    ImportCounts r = import_files(db, files, course, stop, collect(), [this](int) { stop = true; });
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"[停止] 导入已中止", "导入完成：成功 1，失败 0（分类建议已自动应用）"}));
    EXPECT_TRUE(file_exists(in("草稿/s0.md")));
    EXPECT_FALSE(file_exists(in("草稿/s1.md")));
}

TEST_F(Import, RecordThatCannotBeWrittenLeavesTheCopy) {
    const std::wstring src = dir / "src/report.docx";
    testkit::write(src, "r");
    db.close();
    ImportCounts r = run({src});
    EXPECT_EQ(r.failed, 1);
    // The report keyword puts the copy under 作业, and the copy stays even though its record failed.
    EXPECT_EQ(testkit::read(in("作业/report.docx")), "r");
    EXPECT_EQ(percents, (std::vector<int>{100}));
}

TEST_F(Import, MissingCourseFolderIsMadeAgain) {
    Course c;
    c.name = "无目录";
    c.root_path = u8(dir / "nowhere/无目录");
    ASSERT_TRUE(db.add_course(c));
    testkit::write(dir / "src/lab2.pdf", "l");
    // Null log and progress callbacks are accepted. The missing course folder and its category
    // folder are made again.
    ImportCounts r = import_files(db, {dir / "src/lab2.pdf"}, c, stop, nullptr, nullptr);
    EXPECT_EQ(r.ok, 1);
    EXPECT_TRUE(file_exists(dir / "nowhere/无目录/作业/lab2.pdf"));
}

TEST_F(Import, DroppedFoldersAreExpanded) {
    testkit::write(dir / "drop/a.txt", "a");
    testkit::write(dir / "drop/sub/b.txt", "b");
    testkit::write(dir / "single.txt", "s");
    std::vector<std::wstring> got = expand_import_paths({dir / "drop", dir / "single.txt", dir / "nothing"});
    // Only the two files from the folder listing are sorted, since their order is not fixed. Plain
    // files and nonexistent paths keep their input order.
    std::sort(got.begin(), got.begin() + 2);
    EXPECT_EQ(got, (std::vector<std::wstring>{dir / "drop/a.txt", dir / "drop/sub/b.txt",
                                              dir / "single.txt", dir / "nothing"}));
    make_dirs(dir / "emptydir");
    // An empty folder expands to nothing.
    EXPECT_TRUE(expand_import_paths({dir / "emptydir"}).empty());
}

#ifdef _WIN32
TEST_F(Import, LockedSourceFails) {
    make_dirs(dir / "src");
    os::File held;
    // Keeping the created file open in held is what the test relies on to make the import fail.
    ASSERT_TRUE(held.create(dir / "src/open.pptx"));
    ImportCounts r = run({dir / "src/open.pptx"});
    EXPECT_EQ(r.failed, 1);
    EXPECT_FALSE(file_exists(in("课件/open.pptx")));
}
#endif

// An import names its course as under way from before its first copy until
// its last record; a process killed in between leaves the name, and the next
// start records the copies it made, then clears it.
TEST_F(Import, NextStartRecordsTheCopiesOfAKilledImport) {
    const std::wstring src = dir / "src/a.txt";
    testkit::write(src, "a");
    std::vector<std::string> during;
    import_files(db, {src}, course, stop, collect(),
                 [&](int) { during.push_back(db.get_setting(kImportsUnderWay, "")); });
    // While the only progress call runs, the setting names exactly this course.
    EXPECT_EQ(during, std::vector<std::string>{std::to_string(course.id)});
    EXPECT_EQ(db.get_setting(kImportsUnderWay, ""), "");

    // The state a kill leaves: two copies without records, the course still named
    // (beside one that no longer exists).
    const Course other = make_course("线代");
    testkit::write(in("课件/b.pdf"), "b");
    testkit::write(in("未分类/c"), "c");
    // The list is comma-separated and includes an id, 99999, that matches no course.
    ASSERT_TRUE(db.set_setting(kImportsUnderWay, std::to_string(course.id) + ",99999," + std::to_string(other.id)));
    lines.clear();
    // The return value counts the records added across courses. The row for a.txt already existed,
    // which is why three records remain.
    EXPECT_EQ(recover_imports(db, collect()), 2);
    EXPECT_EQ(row_at(course, "课件\\b.pdf").size, 1);
    EXPECT_EQ(row_at(course, "未分类\\c").size, 1);
    EXPECT_EQ(db.list_files(course.id, "").size(), 3u);
    EXPECT_EQ(db.get_setting(kImportsUnderWay, ""), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"[恢复] 上次导入未完成：课程「高数」补记 2 个文件",
                                               "[恢复] 上次导入未完成：课程「线代」补记 0 个文件"}));
    // The setting is cleared, so a second run has nothing to recover.
    EXPECT_EQ(recover_imports(db, collect()), 0);
}
