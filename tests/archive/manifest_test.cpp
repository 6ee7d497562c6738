/*
 * Checks the three manifest builders against exact expected text: Markdown with seven sections,
 * CSV that quotes only where needed, and printable HTML with escaped text. The Manifests fixture
 * passes the builders a hand-made list of FileRow values whose names carry pipes, commas, quotes
 * and angle brackets. It also stores two assignments in the real database, which only the Markdown
 * builder is given. normalise replaces the clock-dependent generation time and each file's
 * local-time rendering with placeholders, so the expected strings hold on any machine and in any
 * time zone.
 */
#include <gtest/gtest.h>

#include "core/dates.h"
#include "core/strings.h"
#include "course_fixture.h"
#include "library/manifest.h"

namespace {

// Digests of 64 hex characters. The tables show only the first 16, so kA's second half never
// appears in the Markdown or HTML output but does appear in the CSV.
const std::string kA = std::string(32, 'a') + std::string(32, 'b');
const std::string kC = std::string(64, 'c');
const std::string kE = std::string(64, 'e');

FileRow row(const std::string& category, const std::string& name, const std::string& rel,
            int64_t size, const std::string& sha, int indexed, const std::string& note) {
    FileRow f;
    f.category = category;
    f.name = name;
    f.rel_path = rel;
    f.size = size;
    // The time is derived from the size, so every row in these tests has a distinct mtime; e.g.
    // size 100 gives 1709280100. normalise depends on this to tell rows apart.
    f.mtime = 1709280000 + size;
    f.sha256 = sha;
    f.indexed = indexed;
    f.index_note = note;
    return f;
}

// The generation time is the clock's; it becomes {G}. The file times are
// local times and come in as {T0} … in row order.
std::string normalise(std::string s, const std::vector<FileRow>& rows) {
    const std::string key = "生成时间：";
    // The search resumes after each replacement, so every occurrence is handled, not just the
    // first.
    for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at)) {
        at += key.size();
        // The 19 bytes after the key are taken to be the rendered generation time, so the output
        // must use a time exactly that long.
        s.replace(at, 19, "{G}");
    }
    for (size_t i = 0; i < rows.size(); ++i)
        replace_all(s, format_time(rows[i].mtime), "{T" + std::to_string(i) + "}");
    return s;
}

struct Manifests : ::testing::Test {
    // The pipe in the course name exercises Markdown table escaping.
    CourseFixture fx{"数据|结构"};
    std::vector<FileRow> rows;

    void SetUp() override {
        // These edits change only the in-memory Course handed to the builders; nothing here writes
        // them back to the stored row.
        fx.course.term = "";
        fx.course.root_path = "D:\\课程\\数据|结构";
        // Three assignments are expected but only two are stored, which drives the missing-items
        // section.
        fx.course.hw_count = 3;
        rows = {
            row("课件", "第1讲.pdf", "课件\\第1讲.pdf", 2048, kA, 1, ""),
            row("作业", "hw1,\"final\".docx", "作业/hw1,\"final\".docx", 100, "", 0, "暂不支持的格式"),
            row("a|b", "x<y>&z.txt", "a|b/x<y>&z.txt", 1048576, kC, 0, ""),
            row("课件", "第2讲.pptx", "课件/第2讲.pptx", 0, kE, 1, ""),
        };
        // Each tuple is seq, title, due date, status and note. The empty due date and empty note
        // are rendered as a dash in the Markdown table.
        for (auto [seq, title, due, status, note] :
             {std::tuple{1, "实验一", "2024-03-01", "已提交", ""}, std::tuple{2, "报告", "", "未开始", "需打印"}}) {
            Assignment a;
            a.course_id = fx.course.id;
            a.seq = seq;
            a.title = title;
            a.due_date = due;
            a.status = status;
            a.note = note;
            ASSERT_TRUE(fx.db.add_assignment(a)) << fx.db.err.str();
        }
    }
};

TEST_F(Manifests, MarkdownHasEverySection) {
    // The archive name and digest are passed in rather than computed, so they appear verbatim in
    // the course table.
    std::string md = build_manifest_md(fx.db, fx.course, rows, "数据_结构_归档_20240301-120000.zip", "f00d");
    // Expected figures: the total of 2048+100+1048576+0 = 1050724 bytes shows as 1.00 MB, and the
    // two rows with indexed 1 give 2 indexed files. Categories are sorted by byte order, so a|b
    // comes before the Chinese names, and 课件 sums 2048+0 to 2.0 KB. Backslash paths are shown with
    // '/'. Missing items name the 2nd and 3rd of three expected assignments but not the submitted
    // 1st. Only the unindexed row that has a note is listed as unindexable.
    EXPECT_EQ(normalise(md, rows),
              "# 课程材料清单\n"
              "\n"
              "> 由「翎卷阁 Quillfolio 1.0.0」自动生成  \n"
              "> 生成时间：{G}\n"
              "\n"
              "## 一、课程信息\n"
              "\n"
              "| 项目 | 内容 |\n"
              "|---|---|\n"
              "| 课程名称 | 数据\\|结构 |\n"
              "| 学期 | — |\n"
              "| 任课教师 | 王老师 |\n"
              "| 结课日期 | — |\n"
              "| 课程状态 | 进行中 |\n"
              "| 课程目录 | `D:\\课程\\数据\\|结构` |\n"
              "| 文件总数 | 4 个（1.00 MB） |\n"
              "| 已建正文索引 | 2 个 |\n"
              "| 归档压缩包 | 数据_结构_归档_20240301-120000.zip |\n"
              "| 压缩包 SHA-256 | `f00d` |\n"
              "\n"
              "## 二、分类统计\n"
              "\n"
              "| 分类 | 文件数 | 体积 |\n"
              "|---|---|---|\n"
              "| a\\|b | 1 | 1.00 MB |\n"
              "| 作业 | 1 | 100 B |\n"
              "| 课件 | 2 | 2.0 KB |\n"
              "\n"
              "## 三、材料清单\n"
              "\n"
              "| # | 分类 | 文件名 | 相对路径 | 大小 | 修改时间 | SHA-256 |\n"
              "|---:|---|---|---|---|---|---|\n"
              "| 1 | 课件 | 第1讲.pdf | 课件/第1讲.pdf | 2.0 KB | {T0} | `aaaaaaaaaaaaaaaa…` |\n"
              "| 2 | 作业 | hw1,\"final\".docx | 作业/hw1,\"final\".docx | 100 B | {T1} | `—` |\n"
              "| 3 | a|b | x<y>&z.txt | a|b/x<y>&z.txt | 1.00 MB | {T2} | `cccccccccccccccc…` |\n"
              "| 4 | 课件 | 第2讲.pptx | 课件/第2讲.pptx | 0 B | {T3} | `eeeeeeeeeeeeeeee…` |\n"
              "\n"
              "## 四、文件树\n"
              "\n"
              "```\n"
              "a|b/\n"
              "  a|b/x<y>&z.txt  (1.00 MB)\n"
              "作业/\n"
              "  作业/hw1,\"final\".docx  (100 B)\n"
              "课件/\n"
              "  课件/第1讲.pdf  (2.0 KB)\n"
              "  课件/第2讲.pptx  (0 B)\n"
              "```\n"
              "\n"
              "## 五、缺失项提示\n"
              "\n"
              "- ⚠ 第 2 次作业未找到对应材料\n"
              "- ⚠ 第 3 次作业未找到对应材料\n"
              "\n"
              "## 六、作业完成情况\n"
              "\n"
              "| 序号 | 标题 | 截止日期 | 状态 | 备注 |\n"
              "|---:|---|---|---|---|\n"
              "| 1 | 实验一 | 2024-03-01 | 已提交 | — |\n"
              "| 2 | 报告 | — | 未开始 | 需打印 |\n"
              "\n"
              "## 七、未能索引的文件\n"
              "\n"
              "- 作业/hw1,\"final\".docx（暂不支持的格式）\n"
              "\n"
              "---\n"
              "\n"
              "本清单随归档包一并保存，可用于备份校验、材料上交与教学评估。\n");
}

TEST_F(Manifests, CsvQuotesOnlyTheTextFieldsThatNeedIt) {
    // A newline inside a name must be quoted too, and size 7 gives this fifth row its own time,
    // {T4}.
    rows.push_back(row("课件", "a\nb.txt", "课件/a\nb.txt", 7, "", 0, ""));
    // The comma in the course name forces quotes around the course field on every row.
    fx.course.name = "数据,结构";
    // Quotes inside a quoted field are doubled. Pipes and angle brackets need no quoting, and an
    // empty digest leaves the last field blank.
    EXPECT_EQ(normalise(build_manifest_csv(fx.course, rows), rows),
              "序号,课程,分类,文件名,相对路径,大小(字节),修改时间,SHA-256\n"
              "1,\"数据,结构\",课件,第1讲.pdf,课件/第1讲.pdf,2048,{T0}," + kA + "\n"
              "2,\"数据,结构\",作业,\"hw1,\"\"final\"\".docx\",\"作业/hw1,\"\"final\"\".docx\",100,{T1},\n"
              "3,\"数据,结构\",a|b,x<y>&z.txt,a|b/x<y>&z.txt,1048576,{T2}," + kC + "\n"
              "4,\"数据,结构\",课件,第2讲.pptx,课件/第2讲.pptx,0,{T3}," + kE + "\n"
              "5,\"数据,结构\",课件,\"a\nb.txt\",\"课件/a\nb.txt\",7,{T4},\n");
}

TEST_F(Manifests, HtmlEscapesTextAndLeavesTheTermEmpty) {
    // The HTML builder gets no database, so its output has no assignment or missing-items
    // sections.
    std::string html = normalise(build_manifest_html(fx.course, rows), rows);
    std::string head =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>课程材料清单 - 数据|结构</title>\n<style>\n"
        "body{font-family:'Microsoft YaHei','Segoe UI',sans-serif;margin:36px;color:#222;background:#fff;}\n"
        "h1{border-bottom:2px solid #2f6fed;padding-bottom:10px;color:#1a3c8f;}\n"
        "h2{margin-top:28px;color:#2f6fed;font-size:18px;}\n"
        "table{border-collapse:collapse;width:100%;font-size:13px;margin-top:10px;}\n"
        "th,td{border:1px solid #d5dbe5;padding:6px 10px;text-align:left;}\n"
        "th{background:#eef3fd;}\n"
        "tr:nth-child(even) td{background:#fafbfe;}\n"
        ".meta{color:#666;font-size:13px;}\n"
        ".warn{color:#c0392b;}\n"
        "code{background:#f4f6fa;padding:1px 5px;border-radius:3px;font-size:12px;}\n"
        "@media print{body{margin:12px;}}\n"
        "</style>\n</head>\n<body>\n";
    // Only <, > and & are escaped, and quotes in names are left as they are. The empty term leaves
    // nothing after its label, while the unset end date still shows a dash.
    EXPECT_EQ(html,
              head +
                  "<h1>课程材料清单</h1>\n"
                  "<p class=\"meta\">课程：数据|结构 ｜ 学期： ｜ 教师：王老师 ｜ 结课日期：— ｜ 状态：进行中</p>\n"
                  "<p class=\"meta\">文件总数：4 个（1.00 MB） ｜ 已建正文索引：2 个 ｜ 生成时间：{G}</p>\n"
                  "<h2>材料清单</h2>\n<table>\n"
                  "<tr><th>#</th><th>分类</th><th>文件名</th><th>相对路径</th><th>大小</th><th>修改时间</th><th>SHA-256</th></tr>\n"
                  "<tr><td>1</td><td>课件</td><td>第1讲.pdf</td><td>课件/第1讲.pdf</td><td>2.0 KB</td><td>{T0}</td><td><code>aaaaaaaaaaaaaaaa…</code></td></tr>\n"
                  "<tr><td>2</td><td>作业</td><td>hw1,\"final\".docx</td><td>作业/hw1,\"final\".docx</td><td>100 B</td><td>{T1}</td><td><code>—</code></td></tr>\n"
                  "<tr><td>3</td><td>a|b</td><td>x&lt;y&gt;&amp;z.txt</td><td>a|b/x&lt;y&gt;&amp;z.txt</td><td>1.00 MB</td><td>{T2}</td><td><code>cccccccccccccccc…</code></td></tr>\n"
                  "<tr><td>4</td><td>课件</td><td>第2讲.pptx</td><td>课件/第2讲.pptx</td><td>0 B</td><td>{T3}</td><td><code>eeeeeeeeeeeeeeee…</code></td></tr>\n"
                  "</table>\n"
                  "<h2>说明</h2>\n<p class=\"meta\">本清单由「翎卷阁 Quillfolio 1.0.0」生成，可在浏览器中直接打印为 PDF（Ctrl+P）。</p>\n"
                  "</body>\n</html>\n");
}

TEST(ManifestsOfAnEmptyCourse, ShowZeroFilesAndEmptyTables) {
    // hw_count is never set here, and the expected text reports the missing check as not
    // configured.
    CourseFixture fx{"空课"};
    std::vector<FileRow> none;
    // An empty archive name and digest leave out the archive rows entirely.
    std::string md = build_manifest_md(fx.db, fx.course, none, "", "");
    EXPECT_NE(md.find("| 文件总数 | 0 个（0 B） |\n| 已建正文索引 | 0 个 |\n\n## 二、"), std::string::npos);
    EXPECT_NE(md.find("|---|---|---|\n\n## 三、"), std::string::npos);
    // With no files, the file tree block is an opening fence followed directly by the closing one.
    EXPECT_NE(md.find("|---:|---|---|---|---|---|---|\n\n## 四、文件树\n\n```\n```\n\n## 五、缺失项提示\n\n"
                      "未设置预期作业次数，可在「编辑课程」中填写以启用缺失检查。\n\n---\n\n"),
              std::string::npos);
    EXPECT_EQ(md.find("归档压缩包"), std::string::npos);
    EXPECT_EQ(build_manifest_csv(fx.course, none), "序号,课程,分类,文件名,相对路径,大小(字节),修改时间,SHA-256\n");
    EXPECT_NE(build_manifest_html(fx.course, none).find("<th>SHA-256</th></tr>\n</table>\n"), std::string::npos);
}

TEST(ManifestsOfAnEmptyCourse, SayAssignmentsAreCompleteWhenNoneIsMissing) {
    CourseFixture fx{"课"};
    // One expected assignment, recorded as submitted, counts as complete even though there are no
    // files at all.
    fx.course.hw_count = 1;
    Assignment a;
    a.course_id = fx.course.id;
    a.seq = 1;
    a.title = "作业";
    a.status = "已提交";
    ASSERT_TRUE(fx.db.add_assignment(a));
    std::string md = build_manifest_md(fx.db, fx.course, {}, "", "");
    EXPECT_NE(md.find("## 五、缺失项提示\n\n未发现缺失项，作业材料齐全。\n\n## 六、作业完成情况\n"), std::string::npos);
}

}  // namespace
