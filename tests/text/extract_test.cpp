#include <gtest/gtest.h>

#include "common/testkit.h"
#include "core/files.h"
#include "core/os.h"
#include "text/extract.h"

namespace {

constexpr uint64_t kLimit = 2097152;

ExtractResult extract_fixture(const std::string& name) {
    std::string ext = name.substr(name.rfind('.') + 1);
    return extract_text(testkit::fixture("text/" + name), ext, kLimit);
}

void expect_text(const ExtractResult& r, const std::string& text) {
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.note.empty()) << r.note;
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(r.length, r.text.size());
}

TEST(ExtractText, WordDocumentsFromPythonDocxAndLibreOffice) {
    // Runs split inside words come back joined; tab stops in the paragraph
    // properties add nothing; the section properties end in a blank line.
    expect_text(extract_fixture("docx_python.docx"),
                "数据结构与算法 课程大纲\nHello 世界\n姓名\t学号\n第二行\nA&B <x> \"quoted\"\n左\t右\n"
                "甲\n乙\n丙\n丁\n\n");
    expect_text(extract_fixture("docx_lo.docx"),
                "第一章 数据结构课程说明\nHello 世界\n姓名\t学号\n第二行\nA&B <x> 繁體：資料結構\n\n");
}

TEST(ExtractText, TwelveSlidesInNumericOrder) {
    ExtractResult r = extract_fixture("pptx_lo_12.pptx");
    std::string want;
    for (int n = 1; n <= 12; ++n) {
        std::string num = std::to_string(n);
        want += "----- 第 " + num + " 页 -----\n第" + num + "讲 幻灯片标题\n要点 slide " + num + "\n\n";
    }
    expect_text(r, want);
}

TEST(ExtractText, Workbooks) {
    // openpyxl writes inline strings with character references; the styled
    // empty B1 is an element with content and keeps its TAB.
    std::string want = "----- 工作表 1 -----\n星期一\t\t5\t\nA&B <x>\t3.5\t星期一\t\n";
    for (int k = 2; k <= 11; ++k)
        want += "----- 工作表 " + std::to_string(k) + " -----\n第" + std::to_string(k) + "张表\t\n";
    expect_text(extract_fixture("xlsx_openpyxl.xlsx"), want);
    // LibreOffice uses shared strings and keeps the cached formula result.
    expect_text(extract_fixture("xlsx_lo.xlsx"),
                "----- 工作表 1 -----\n姓名\t分数\t加倍\t\n张三 & 李四\t90\t180\t\n"
                "----- 工作表 2 -----\n期末考试\t\n");
}

TEST(ExtractText, RtfAndPlainTextFiles) {
    ExtractResult rtf = extract_fixture("rtf_lo.rtf");
    EXPECT_TRUE(rtf.ok);
    EXPECT_NE(rtf.text.find("Hello 世界\n姓名\t学号\n第二行\nA&B <x> 繁體：資料結構"), std::string::npos);
    expect_text(extract_fixture("plain_big5.txt"),
                "資料結構與演算法課程大綱：第一週緒論，第二週線性表與鏈結串列，第三週堆疊與佇列。"
                "期末考試佔百分之六十，作業繳交請於週五前完成。教師：陳老師。\n");
}

TEST(ExtractText, NotesForWhatCannotBeRead) {
    testkit::TempDir dir;
    testkit::write(dir / "a.docx", "PK\x03\x04 not really a zip");
    testkit::write(dir / "b.doc", "\xD0\xCF\x11\xE0");
    testkit::write(dir / "c.epub", "PK");
    testkit::write(dir / "d", "x");
    testkit::write(dir / "e.pptx", std::string(100, '\0'));
    struct Case { std::string file, ext, note; };
    for (const Case& c : {
             Case{"a.docx", "docx", "不是有效的 OOXML 文档（可能是旧版二进制格式）"},
             Case{"e.pptx", "PPTX", "不是有效的 OOXML 文档（可能是旧版二进制格式）"},
             Case{"b.doc", "doc", "文件已损坏或与扩展名不符，无法提取正文"},
             Case{"b.doc", "XLS", "文件已损坏或与扩展名不符，无法提取正文"},
             Case{"c.epub", "EPub", "文件已损坏或与扩展名不符，无法提取正文"},
             Case{"c.epub", "odt", "文件已损坏或与扩展名不符，无法提取正文"},
             Case{"d", "", "暂不支持的格式："},
             Case{"missing.txt", "txt", "文件无法读取"},
             Case{"missing.xyz", "xyz", "暂不支持的格式：xyz"},   // refused by its name, never opened
         }) {
        ExtractResult r = extract_text(dir / c.file, c.ext, kLimit);
        EXPECT_FALSE(r.ok) << c.file;
        EXPECT_EQ(r.note, c.note) << c.file;
        EXPECT_EQ(r.length, 0u);
    }
}

TEST(ExtractText, ExtensionIsComparedLowerCased) {
    testkit::TempDir dir;
    testkit::write(dir / "Report.PDF", "not a pdf at all");
    ExtractResult r = extract_text(dir / "Report.PDF", "PDF", kLimit);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.note, "无法解析 PDF 对象结构");
    testkit::write(dir / "notes.TXT", "hello");
    expect_text(extract_text(dir / "notes.TXT", "TXT", kLimit), "hello");
}

TEST(ExtractText, PlainTextPostProcessing) {
    testkit::TempDir dir;
    struct Case { std::string bytes; bool ok; std::string text; };
    for (const Case& c : {
             Case{"a\r\n\r\n\r\n\r\nb", true, "a\n\nb"},
             Case{"\xFF\xFE", false, ""},
             Case{"", false, ""},
             Case{"\r\r\r", true, ""},                                   // ok, yet nothing left
             Case{std::string("x\0\x01\x08\x0B\x0C\x0E\x1F\x7F\ty", 11), true, "x\x7F\ty"},
             Case{"\xEF\xBB\xBF\xD6\xD0\xCE\xC4", true, "中文"},
         }) {
        testkit::write(dir / "f.txt", c.bytes);
        ExtractResult r = extract_text(dir / "f.txt", "txt", kLimit);
        EXPECT_EQ(r.ok, c.ok) << testing::PrintToString(c.bytes);
        EXPECT_EQ(r.text, c.text) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(r.note.empty());
        EXPECT_EQ(r.length, r.text.size());
    }
    // An RTF without text is not ok and has no note either.
    testkit::write(dir / "e.rtf", "{\\rtf1}");
    ExtractResult rtf = extract_text(dir / "e.rtf", "rtf", kLimit);
    EXPECT_FALSE(rtf.ok);
    EXPECT_TRUE(rtf.note.empty());
}

TEST(ExtractText, LimitCutsOnACharacterBoundary) {
    testkit::TempDir dir;
    std::string big;
    while (big.size() < 3000000) big += "汉字abc\n";
    testkit::write(dir / "big.txt", big);
    ExtractResult r = extract_text(dir / "big.txt", "txt", kLimit);
    ASSERT_TRUE(r.ok);
    EXPECT_LE(r.length, kLimit);
    EXPECT_GT(r.length, kLimit - 4);
    EXPECT_EQ(r.text, big.substr(0, r.text.size()));
    unsigned char last_lead = 0;
    for (size_t i = r.text.size(); i-- > 0;) {
        if ((static_cast<unsigned char>(r.text[i]) & 0xC0) != 0x80) {
            last_lead = static_cast<unsigned char>(r.text[i]);
            size_t need = last_lead < 0x80 ? 1 : last_lead < 0xE0 ? 2 : last_lead < 0xF0 ? 3 : 4;
            EXPECT_EQ(r.text.size() - i, need);
            break;
        }
    }
    // Small limits: 0 keeps nothing; 4 stops before the second character.
    testkit::write(dir / "s.txt", "汉字");
    EXPECT_EQ(extract_text(dir / "s.txt", "txt", 4).text, "汉");
    ExtractResult zero = extract_text(dir / "s.txt", "txt", 0);
    EXPECT_TRUE(zero.ok);
    EXPECT_EQ(zero.text, "");
}

// A stop request ends the reading of a package's parts; what was read is not
// offered as the file's text.
TEST(ExtractText, StopRequestGivesNoText) {
    std::atomic<bool> stop{true};
    for (const char* name : {"docx_lo.docx", "pptx_lo_12.pptx", "xlsx_lo.xlsx"}) {
        std::string ext = std::string(name).substr(std::string(name).rfind('.') + 1);
        ExtractResult r = extract_text(testkit::fixture(std::string("text/") + name), ext, kLimit, &stop);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_TRUE(r.text.empty()) << name;
        EXPECT_EQ(r.note, kExtractStopped) << name;
    }
    stop = false;
    EXPECT_TRUE(extract_text(testkit::fixture("text/docx_lo.docx"), "docx", kLimit, &stop).ok);
}

// Plain text is read only as far as the text cut can use: four bytes of file
// for each byte of the limit. A character that the head cuts short is left
// out, so the head keeps its encoding.
TEST(ExtractText, PlainTextReadsOnlyAHead) {
    testkit::TempDir dir;
    struct Case { std::string bytes, text; };
    std::string utf8, gbk = "a";
    for (int i = 0; i < 30; ++i) {
        utf8 += "汉";
        gbk += "\xBA\xBA";
    }
    for (const Case& c : {
             Case{utf8, "汉汉汉"},                  // 40 bytes: 13 characters and a cut one
             Case{gbk, "a汉汉汉"},                  // "a", 19 characters and a lone lead
         }) {
        testkit::write(dir / "f.txt", c.bytes);
        ExtractResult r = extract_text(dir / "f.txt", "txt", 10);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.text, c.text) << testing::PrintToString(c.bytes);
    }

    // Past the largest file read whole (a sparse one, zeros after the lines):
    // the head is still read.
    std::string lines;
    for (int i = 0; i < 10000; ++i) lines += "hello\n";
    {
        os::File f;
        ASSERT_TRUE(f.create(dir / "huge.log"));
        ASSERT_TRUE(f.write(lines.data(), lines.size()));
        ASSERT_TRUE(f.seek(kMaxReadFile + 1000));
        ASSERT_TRUE(f.write("x", 1));
    }
    ExtractResult r = extract_text(dir / "huge.log", "log", kLimit);
    EXPECT_TRUE(r.ok) << r.note;
    EXPECT_EQ(r.text, lines);
}

}  // namespace
