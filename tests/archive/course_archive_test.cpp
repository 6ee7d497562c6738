/*
 * Tests archive_course and export_manifests on a CourseFixture course whose name contains a slash.
 * Each test adds files, sometimes deletes them or makes them unreadable, and runs the archiver
 * into an output folder. It then opens the ZIP with ZipReader and compares entry names, contents,
 * checksum lines, side files and log lines with what the rows predict. Failure cases check the
 * error prefix, that no output is left and, through snapshot, that the course folder is unchanged.
 * ArchiveTexts checks file-name sanitising and the completion texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "archive/zipreader.h"
#include "core/files.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/sha256.h"
#include "core/strings.h"
#include "core/utf.h"
#include "course_fixture.h"
#include "library/course_archive.h"

namespace {

// The UTF-8 byte-order mark. Side files beside the ZIP must start with it, and the copies inside
// the ZIP must not.
const std::string kBom = "\xEF\xBB\xBF";

struct Logged {
    std::vector<std::string> lines;
    // The callback captures this, so the Logged must outlive every call; as a fixture member it
    // lasts through run().
    LogFn fn() {
        return [this](const std::string& s) { lines.push_back(s); };
    }
};

// If s is shorter than prefix, compare sees unequal strings and returns false. An empty prefix
// always matches.
bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// "<prefix><stamp><suffix>" with a stamp like 20240301-120000: the stamp.
std::string stamp_in(const std::string& name, const std::string& prefix, const std::string& suffix) {
    // The stamp is 15 characters: 8 digits, '-', 6 digits. Example: prefix "X_", suffix ".zip" and
    // name "X_20240301-120000.zip" give "20240301-120000". A name of any other length gives an
    // empty string.
    if (!starts_with(name, prefix) || name.size() != prefix.size() + 15 + suffix.size()) return {};
    std::string stamp = name.substr(prefix.size(), 15);
    for (size_t i = 0; i < stamp.size(); ++i)
        if (i == 8 ? stamp[i] != '-' : (stamp[i] < '0' || stamp[i] > '9')) return {};
    return name.substr(name.size() - suffix.size()) == suffix ? stamp : std::string();
}

struct Archive : ::testing::Test {
    // The course name's slash must become '_' in every output file name, as the expected names
    // below show.
    CourseFixture fx{"数据结构/算法 2024"};
    std::atomic<bool> cancel{false};
    Logged log;
    // The output folder is not created before run(), so the archiver has to create it.
    std::wstring out() { return fx.dir / "输出"; }
    std::wstring in_out(const std::string& name) { return path_join(out(), u16(name)); }
    ArchiveResult run() { return archive_course(fx.db, fx.course, out(), cancel, log.fn()); }
};

TEST_F(Archive, PacksTheCourseWithManifestsAndWritesTheSideFiles) {
    // 22 files in list order (category, then name); the 2nd and the 21st go
    // missing before the archive is made.
    std::vector<FileRow> rows;
    // After odd is inserted at the front, rows[1] is lecture 00 and rows[20] is lecture 19, the
    // two files deleted below. File sizes grow with i by 100 bytes of padding each.
    for (int i = 0; i < 22; ++i) {
        char rel[64];
        std::snprintf(rel, sizeof rel, "课件\\第%02d讲\\讲义 %02d.txt", i, i);
        rows.push_back(fx.add(rel, "课件", "内容 " + std::to_string(i) + std::string(i * 100, 'x')));
    }
    FileRow odd = fx.add("作业/hw1,v2（终）.docx", "作业", "作业一");
    // In code-point order 作业 comes before 课件, which matches odd appearing first in the checksum
    // list at lines[3].
    rows.insert(rows.begin(), odd);
    os::delete_file(fx.path_of(rows[1].rel_path));
    os::delete_file(fx.path_of(rows[20].rel_path));
    // The snapshot is taken after the deletions, so the comparison at 596 shows that archiving
    // itself changed nothing in the course folder.
    auto before = snapshot(fx.root());

    ArchiveResult r = run();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.error, "");
    // 23 rows minus the 2 missing files gives 21.
    EXPECT_EQ(r.file_count, 21);
    uint64_t total = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (i != 1 && i != 20) total += static_cast<uint64_t>(rows[i].size);
    EXPECT_EQ(r.total_bytes, total);
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"文件已不存在，跳过：" + rows[1].rel_path,
                                                   "文件已不存在，跳过：" + rows[20].rel_path}));
    EXPECT_EQ(r.skipped, (std::vector<std::string>{rows[1].rel_path, rows[20].rel_path}));
    EXPECT_EQ(snapshot(fx.root()), before);

    std::string zip_name = u8(path_filename(r.zip_path));
    std::string stamp = stamp_in(zip_name, "数据结构_算法 2024_归档_", ".zip");
    ASSERT_FALSE(stamp.empty()) << zip_name;
    EXPECT_EQ(r.zip_path, path_join(out(), u16(zip_name)));
    std::string side = "数据结构_算法 2024_材料清单_" + stamp;
    EXPECT_EQ(r.md_path, in_out(side + ".md"));
    EXPECT_EQ(r.csv_path, in_out(side + ".csv"));
    EXPECT_EQ(r.html_path, in_out(side + ".html"));
    EXPECT_EQ(r.sha_path, in_out("数据结构_算法 2024_SHA256_" + stamp + ".txt"));
    // Five files: the ZIP, the three lists and the checksum file.
    EXPECT_EQ(files_in(out()).size(), 5u);
    EXPECT_EQ(r.zip_sha256, sha256_file(r.zip_path));
    EXPECT_EQ(r.zip_sha256.size(), 64u);

    // The progress line counts against all 23 rows, including the two that turn out to be missing.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "开始打包：" + zip_name, "打包进度 1/23 …",
                             "归档完成：" + zip_name + "（" + format_size(os::file_info(r.zip_path).size) + "）"}));

    // Entries: the files still there under the top folder, then the lists.
    ZipReader zr;
    ASSERT_TRUE(zr.open_file(r.zip_path));
    const std::string top = "数据结构_算法 2024/";
    std::vector<std::string> expected;
    // Expected entries follow row order, skip the missing rows, and have backslashes turned into
    // slashes.
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string name = top + rows[i].rel_path;
        replace_all(name, "\\", "/");
        if (i == 1 || i == 20) continue;
        expected.push_back(name);
        std::string got;
        EXPECT_TRUE(zr.read(name, got)) << name;
        EXPECT_EQ(got, testkit::read(fx.path_of(rows[i].rel_path))) << name;
    }
    for (const char* m : {"材料清单.md", "材料清单.csv", "材料清单.html", "SHA256校验.txt"})
        expected.push_back(top + m);
    EXPECT_EQ(zr.names, expected);

    // The checksum list names what the archive holds, so that sha256sum -c
    // passes on it: the missing files are not in it.
    std::string sums;
    ASSERT_TRUE(zr.read(top + "SHA256校验.txt", sums));
    std::vector<std::string> lines = split(sums, '\n');
    // The count is 3 header lines, 21 digest lines, and one empty string after the final newline:
    // 3 + 23 - 2 + 1 = 25.
    ASSERT_EQ(lines.size(), 3 + rows.size() - 2 + 1);
    EXPECT_EQ(lines[0], "# SHA-256 校验清单");
    EXPECT_EQ(lines[1], "# 课程：数据结构/算法 2024");
    EXPECT_TRUE(starts_with(lines[2], "# 生成时间："));
    EXPECT_EQ(lines[3], odd.sha256 + "  " + top + "作业/hw1,v2（终）.docx");
    // rows[2] is the first lecture still present, because rows[1] (lecture 00) was deleted.
    EXPECT_EQ(lines[4], rows[2].sha256 + "  " + top + "课件/第01讲/讲义 01.txt");
    EXPECT_EQ(lines.back(), "");

    // Side files carry a byte-order mark, the copies inside the ZIP none; the
    // Markdown beside the ZIP names its real digest.
    std::string md_in, csv_in, html_in;
    ASSERT_TRUE(zr.read(top + "材料清单.md", md_in));
    ASSERT_TRUE(zr.read(top + "材料清单.csv", csv_in));
    ASSERT_TRUE(zr.read(top + "材料清单.html", html_in));
    EXPECT_TRUE(starts_with(md_in, "# 课程材料清单\n"));
    // Each side file must equal the BOM followed by its in-ZIP copy, byte for byte.
    EXPECT_EQ(testkit::read(r.sha_path), kBom + sums);
    EXPECT_EQ(testkit::read(r.csv_path), kBom + csv_in);
    EXPECT_EQ(testkit::read(r.html_path), kBom + html_in);
    std::string md_side = testkit::read(r.md_path);
    EXPECT_TRUE(starts_with(md_side, kBom + "# 课程材料清单\n"));
    // The Markdown inside the ZIP cannot contain the digest of the ZIP that holds it, so it points
    // to the checksum file. The copy beside the ZIP names r.zip_sha256.
    EXPECT_NE(md_in.find("| 归档压缩包 | " + zip_name + " |\n| 压缩包 SHA-256 | `(见压缩包内 SHA256校验.txt，另存 " +
                         stamp + " 版)` |\n"),
              std::string::npos);
    EXPECT_NE(md_side.find("| 归档压缩包 | " + zip_name + " |\n| 压缩包 SHA-256 | `" + r.zip_sha256 + "` |\n"),
              std::string::npos);
    // Both Markdown copies count what was packed and name what was not.
    for (const std::string& md : {md_in, md_side}) {
        EXPECT_NE(md.find("| 文件总数 | 21 个（"), std::string::npos);
        EXPECT_NE(md.find("## 八、未归档的文件\n\n- 课件/第00讲/讲义 00.txt（文件已不存在）\n"
                          "- 课件/第19讲/讲义 19.txt（文件已不存在）\n\n"),
                  std::string::npos);
    }
    // Missing files are listed only in the Markdown's unarchived section, not in the CSV.
    EXPECT_EQ(csv_in.find("讲义 00.txt"), std::string::npos);
}

// The digest of `n` zero bytes followed by "x", without holding them.
std::string zeros_then_x_digest(uint64_t n) {
    Sha256Stream s;
    // The zeros are hashed in 1 MiB blocks, so memory use stays flat for any n. With n = 0 only
    // "x" is hashed.
    std::vector<uint8_t> zeros(1 << 20);
    for (uint64_t left = n; left > 0;) {
        size_t step = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
        s.update(zeros.data(), step);
        left -= step;
    }
    s.update("x", 1);
    return s.finish_hex();
}

TEST_F(Archive, PacksAFileOfAnySizeAndSkipsOneThatCannotBeRead) {
    // A lecture recording past what used to be read whole is the only file
    // that can be packed; the other one cannot be opened.
    FileRow big = fx.add("录像/第1讲.mp4", "课件", "");
    fx.add("课件/坏.txt", "课件", "locked");
    UnreadableFile locked(fx.path_of("课件/坏.txt"));
    // The file is 10 MiB past kMaxReadFile, so the archiver must stream it rather than read it
    // whole.
    const uint64_t size = kMaxReadFile + 10 * 1048576ull;
    {
        // The file is closed at the end of this block, before run() reads it. Its content is
        // size-1 zero bytes and then "x", which is what 715 digests.
        os::File f;  // sparse: a hole, then one byte
        ASSERT_TRUE(f.create(fx.path_of(big.rel_path)));
        ASSERT_TRUE(f.seek(size - 1));
        ASSERT_TRUE(f.write("x", 1));
    }
    ArchiveResult r = run();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.file_count, 1);
    EXPECT_EQ(r.total_bytes, size);
    EXPECT_EQ(r.skipped, std::vector<std::string>{"课件/坏.txt"});
    // The warning uses the bare file name, while skipped holds the path relative to the course.
    EXPECT_EQ(r.warnings, std::vector<std::string>{"读取失败，跳过：坏.txt"});

    ZipReader zr;
    ASSERT_TRUE(zr.open_file(r.zip_path));
    auto e = std::find_if(zr.entries.begin(), zr.entries.end(),
                          [](const ZipReader::Entry& x) { return x.name == "数据结构_算法 2024/录像/第1讲.mp4"; });
    ASSERT_NE(e, zr.entries.end());
    EXPECT_EQ(e->usize, size);
    // The entry is almost all zeros, so it must compress to under 1% of its size.
    EXPECT_LT(e->csize, size / 100);
    std::string sums;
    ASSERT_TRUE(zr.read("数据结构_算法 2024/SHA256校验.txt", sums));
    EXPECT_NE(sums.find("\n" + zeros_then_x_digest(size - 1) + "  数据结构_算法 2024/录像/第1讲.mp4\n"),
              std::string::npos);
    EXPECT_EQ(sums.find("坏.txt"), std::string::npos);
    EXPECT_NE(archive_done_text(r).find("已跳过 1 个文件（已不存在或无法读取）：\n· 课件/坏.txt\n"), std::string::npos);
}

TEST_F(Archive, FailsWithoutLeavingAnArchive) {
    struct Case {
        const char* what;
        int files;        // added to the course
        int deleted;      // of those, deleted on disk
        int unreadable;   // of the rest, cannot be opened
        bool stop_early;  // stop flag set before the start
        bool stop_later;  // set by the first progress line
        bool blocked;     // a file stands where the output folder should be
        std::string error;
    };
    // For example, "none readable" adds 3 files, deletes file 0 and locks files 1 and 2, so
    // nothing can be packed.
    const std::vector<Case> cases = {
        {"no files", 0, 0, 0, false, false, false, "该课程没有任何文件，请先导入或扫描资料。"},
        {"all gone", 3, 3, 0, false, false, false, "所有文件都已不存在，归档已取消。"},
        {"none readable", 3, 1, 2, false, false, false, "没有一个文件能够读取，归档已取消。"},
        {"stopped first", 3, 0, 0, true, false, false, "已取消归档"},
        {"stopped later", 3, 0, 0, false, true, false, "已取消归档"},
        {"blocked", 3, 0, 0, false, false, true, "无法创建压缩文件："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own fixture, so cases share no files or database rows.
        CourseFixture course{"课"};
        for (int i = 0; i < c.files; ++i) course.add("课件/" + std::to_string(i) + ".txt", "课件", "x");
        for (int i = 0; i < c.deleted; ++i) os::delete_file(course.path_of("课件/" + std::to_string(i) + ".txt"));
        // The handles live until the end of the iteration, so the files stay unreadable while
        // archive_course runs.
        std::vector<std::unique_ptr<UnreadableFile>> locked;
        for (int i = c.deleted; i < c.deleted + c.unreadable; ++i)
            locked.push_back(std::make_unique<UnreadableFile>(course.path_of("课件/" + std::to_string(i) + ".txt")));
        auto before = snapshot(course.root());
        std::wstring out = course.dir / "out";
        // A file at the output path stops the folder from being created.
        if (c.blocked) testkit::write(out, "not a folder");
        std::atomic<bool> stop{c.stop_early};
        std::vector<std::string> lines;
        ArchiveResult r = archive_course(course.db, course.course, out, stop, [&](const std::string& s) {
            lines.push_back(s);
            // Setting stop from inside the log callback at the first progress line tests
            // cancellation in the middle of packing.
            if (c.stop_later && starts_with(s, "打包进度")) stop = true;
        });
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(starts_with(r.error, c.error)) << r.error;
        if (c.blocked) {
            EXPECT_EQ(testkit::read(out), "not a folder");
            // "开始打包：" is 15 bytes in UTF-8, so substr(15) leaves the ZIP name. The error must name
            // that ZIP inside the blocked path.
            EXPECT_EQ(r.error, "无法创建压缩文件：" + u8(path_join(out, u16(lines.at(0).substr(15)))));
        } else {
            EXPECT_TRUE(files_in(out).empty());
        }
        EXPECT_EQ(snapshot(course.root()), before);
    }
}

TEST_F(Archive, ExportWritesTheThreeManifestsOrNone) {
    std::wstring md, csv, html;
    std::string error;
    // A course with no files fails before anything is written, so the output folder is never
    // created.
    EXPECT_FALSE(export_manifests(fx.db, fx.course, out(), md, csv, html, error));
    EXPECT_EQ(error, "该课程暂无文件，无法生成清单。");
    EXPECT_FALSE(dir_exists(out()));

    fx.add("课件/a.txt", "课件", "a");
    // A folder that cannot hold files: the real reason, and nothing left.
    testkit::write(fx.dir / "不是目录", "a file");
    auto before = files_in(fx.dir.path());
    EXPECT_FALSE(export_manifests(fx.db, fx.course, fx.dir / "不是目录", md, csv, html, error));
    EXPECT_TRUE(starts_with(error, "清单写入失败（空间不足或路径无权限）：数据结构_算法 2024_材料清单_")) << error;
    EXPECT_EQ(files_in(fx.dir.path()), before);

    // The output folder is created before exporting here. The earlier failures left it absent.
    make_dirs(out());
    ASSERT_TRUE(export_manifests(fx.db, fx.course, out(), md, csv, html, error));
    EXPECT_EQ(error, "");
    std::string stamp = stamp_in(u8(path_filename(md)), "数据结构_算法 2024_材料清单_", ".md");
    ASSERT_FALSE(stamp.empty()) << u8(md);
    EXPECT_EQ(csv, in_out("数据结构_算法 2024_材料清单_" + stamp + ".csv"));
    EXPECT_EQ(html, in_out("数据结构_算法 2024_材料清单_" + stamp + ".html"));
    EXPECT_EQ(files_in(out()).size(), 3u);
    std::string text = testkit::read(md);
    EXPECT_TRUE(starts_with(text, kBom + "# 课程材料清单\n"));
    // A manifest exported on its own has no archive row, because there is no ZIP to name.
    EXPECT_EQ(text.find("归档压缩包"), std::string::npos);
    EXPECT_TRUE(starts_with(testkit::read(csv), kBom + "序号,课程,"));
    EXPECT_TRUE(starts_with(testkit::read(html), kBom + "<!DOCTYPE html>\n"));
}

TEST(ArchiveTexts, NameTheArchiveAndItsDigest) {
    EXPECT_EQ(archive_safe_name("a\"b*c/d:e<f>g?h\\i|j 课程"), "a_b_c_d_e_f_g_h_i_j 课程");
    ArchiveResult r;
    r.zip_path = L"D:\\out\\课_归档_20240301-120000.zip";
    r.file_count = 8;
    r.total_bytes = 2048;
    // The digest is 40 'a' followed by 24 'b'. The done text shows only the first 40 characters
    // and then '…', so no 'b' appears in it.
    r.zip_sha256 = std::string(40, 'a') + std::string(24, 'b');
    EXPECT_EQ(archive_done_text(r),
              "归档完成！\n\n压缩包：课_归档_20240301-120000.zip\n文件数：8 个（2.0 KB）\n"
              "SHA-256：" + std::string(40, 'a') + "…\n\n"
              "已同时生成：\n· 材料清单.md\n· 材料清单.csv\n· 材料清单.html\n· SHA256 校验清单\n\n"
              "是否打开所在文件夹？");
    EXPECT_EQ(archive_done_log(r), "归档完成：课_归档_20240301-120000.zip");
}

}  // namespace
