/*
 * Tests duplicate detection. find_duplicates groups files with equal SHA-256 and equal size,
 * either within one course or across all courses when the id is 0, and duplicates_text turns the
 * groups into a report. Rows come either from a real scan of files on disk or from direct inserts
 * through the fixture's row helper.
 */
#include "library_env.h"

#include "core/paths.h"
#include "core/utf.h"
#include "library/duplicates.h"
#include "library/scan.h"

namespace {

struct Duplicates : LibraryEnv {
    // Inserts a record with no file on disk; the name is set to the relative path.
    void row(int64_t course_id, const std::string& rel, const std::string& digest, int64_t size) {
        FileRow f;
        f.course_id = course_id;
        f.rel_path = rel;
        f.name = rel;
        f.sha256 = digest;
        f.size = size;
        ASSERT_TRUE(db.upsert_file(f));
    }
};

// Builds a distinct 64-character fake digest: digest(7) is 63 'a' followed by "7".
std::string digest(int n) {
    std::string s = std::to_string(n);
    return std::string(64 - s.size(), 'a') + s;
}

}  // namespace

TEST_F(Duplicates, ThreeCopiesFoundByTheScan) {
    Course c = make_course("高数");
    // Three 2 MiB copies free size × (copies − 1) = 4 MiB, which the report shows as "4.00 MB".
    std::string two_mib(2 * 1024 * 1024, 'q');
    testkit::write(path_join(u16(c.root_path), L"课件\\a.pdf"), two_mib);
    testkit::write(path_join(u16(c.root_path), L"作业\\b.pdf"), two_mib);
    testkit::write(path_join(u16(c.root_path), L"c.pdf"), two_mib);
    testkit::write(path_join(u16(c.root_path), L"d.pdf"), "other");
    scan_course(db, c, stop, nullptr);

    std::vector<DuplicateGroup> g = db.find_duplicates(c.id);
    ASSERT_EQ(g.size(), 1u);
    ASSERT_EQ(g[0].files.size(), 3u);
    EXPECT_EQ(g[0].size, 2u * 1024 * 1024);
    EXPECT_EQ(g[0].files[0].rel_path, "c.pdf");
    EXPECT_EQ(g[0].files[1].rel_path, "作业\\b.pdf");
    // The report shows the first 24 hex characters of the digest and lists each file's name, then
    // its path with forward slashes. Lines end in CRLF.
    EXPECT_EQ(duplicates_text(g),
              "共发现 1 组重复文件，可释放约 4.00 MB 空间。\r\n\r\n"
              "【第 1 组】2.00 MB ｜ SHA-256: " + g[0].sha256.substr(0, 24) + "…\r\n"
              "   · c.pdf  (c.pdf)\r\n"
              "   · b.pdf  (作业/b.pdf)\r\n"
              "   · a.pdf  (课件/a.pdf)\r\n"
              "\r\n");
}

TEST_F(Duplicates, EmptyAndUnhashedFilesNeverCountAndCourseLimitsTheSearch) {
    Course a = make_course("A");
    Course b = make_course("B");
    row(a.id, "zero1", digest(0), 0);
    row(a.id, "zero2", digest(0), 0);
    row(a.id, "nohash1", "", 50);
    row(a.id, "nohash2", "", 50);
    row(b.id, "copy", digest(1), 10);
    row(a.id, "orig", digest(1), 10);
    // Equal digests of unequal sizes cannot be equal content.
    row(a.id, "grown", digest(1), 11);
    // Zero-size and unhashed rows never group. Within course A, "orig" has no equal, since "copy"
    // is in B and "grown" differs in size.
    EXPECT_TRUE(db.find_duplicates(a.id).empty());
    std::vector<DuplicateGroup> all = db.find_duplicates(0);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].files[0].course_id, a.id);
    // Across all courses (id 0) the A file comes first.
    EXPECT_EQ(all[0].files[1].course_id, b.id);
    EXPECT_EQ(duplicates_text({}),
              "未发现内容完全重复的文件。\n\n提示：查重基于 SHA-256 指纹，只有内容完全一致的文件才会被判定为重复。");

    db.close();
    EXPECT_TRUE(db.find_duplicates(0).empty());
    // A closed database gives no groups and leaves the reason in err.
    EXPECT_EQ(db.err.str(), "find_duplicates: 数据库未打开");
}

TEST_F(Duplicates, AtMostTwoHundredGroupsLargestFirst) {
    Course c = make_course("C");
    // One transaction around the 411 inserts.
    ASSERT_TRUE(db.exec("BEGIN;"));
    for (int i = 0; i < 205; ++i) {
        row(c.id, "x" + std::to_string(i), digest(i), 1);
        row(c.id, "y" + std::to_string(i), digest(i), 1);
    }
    row(c.id, "z", digest(204), 1);
    ASSERT_TRUE(db.exec("COMMIT;"));
    std::vector<DuplicateGroup> g = db.find_duplicates(c.id);
    ASSERT_EQ(g.size(), 200u);
    // Every file is 1 byte, so the three-file group for digest(204) ranks first, and only 200 of
    // the 205 groups are returned.
    EXPECT_EQ(g[0].sha256, digest(204));
    EXPECT_EQ(g[0].files.size(), 3u);
}
