// Word, PowerPoint and Excel 97–2003 files through extract_text, over the
// fixtures of tests/fixtures/legacy (LibreOffice, AbiWord, xlwt, make_odd.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/testkit.h"
#include "core/bytes.h"
#include "core/utf.h"
#include "text/extract.h"
#include "text/doc.h"
#include "text/legacy.h"
#include "text/ppt.h"

namespace {

constexpr uint64_t kLimit = 2097152;

ExtractResult extract_as(const std::string& fixture, const std::string& name) {
    testkit::TempDir dir;
    const std::vector<uint8_t> bytes = testkit::read_fixture("legacy/" + fixture);
    testkit::write(dir / name, std::string(bytes.begin(), bytes.end()));
    return extract_text(dir / name, name.substr(name.rfind('.') + 1), kLimit);
}

ExtractResult extract(const std::string& fixture) { return extract_as(fixture, fixture); }

TEST(LegacyText, WordDocumentInPieceOrder) {
    // Field instructions (HYPERLINK, PAGE) are left out and their results
    // kept; table cells end in tabs; the footnote, the header and the text
    // frame follow the main text.
    ExtractResult r = extract("doc_lo.doc");
    ASSERT_TRUE(r.ok) << r.note;
    EXPECT_EQ(r.text,
              "数据结构与算法 课程大纲\n"
              "第一周绪论，第二周线性表与链表。Week 1: introduction, lists and queues.\n"
              "期末考试占百分之六十，平时成绩占百分之四十。\n"
              "学号\t姓名\t成绩\t\n2023001\t张三\t90.5\t\n"
              "课程主页：课程网站链接，当前页码 1 页。\n"
              "Café naïve – “quoted” résumé\nThe end 结束。\n"
              "\t脚注：以教务处通知为准\n\n页眉：数据结构\n\n文本框：实验室在三号楼\n\n");
}

TEST(LegacyText, SlidesInListOrderEachTextOnce) {
    // Titles and bodies come from the slide list, the text box of slide 2
    // from its shapes; the notes page follows the slides.
    ExtractResult r = extract("ppt_lo.ppt");
    ASSERT_TRUE(r.ok) << r.note;
    EXPECT_EQ(r.text,
              "----- 第 1 页 -----\n第一讲 绪论\n课程目标\nGrading: homework 40%\n\n"
              "----- 第 2 页 -----\n第二讲 线性表\n文本框：顺序表与链表\n\n"
              "----- 第 3 页 -----\n第三讲 栈和队列 Stacks\n\n备注：提醒学生带教材\n");
}

TEST(LegacyText, WorkbooksInTheXlsxLayout) {
    struct Case { std::string fixture, text; };
    for (const Case& c : {
             // LibreOffice: shared strings; the formula's cached result is an
             // error value, which has no text.
             Case{"xls_lo.xls", "----- 工作表 1 -----\n成绩\n学号\t姓名\t成绩\t\n2023001\t张三\t90.5\t\n"
                                "2023002\tLi Si\t\n----- 工作表 2 -----\nNotes\n期末考试占百分之六十\t\n"},
             // xlwt stores no result with its formulas: they add nothing.
             Case{"xls_xlwt.xls", "----- 工作表 1 -----\n成绩单\n学号\t姓名\t平时\t期末\t总评\t\n"
                                  "2023001\t张三\t85\t90.5\t\n2023002\t李四\t72\t66\t\n"
                                  "2023003\tWang Wu\t100\t98.25\t\n"
                                  "----- 工作表 2 -----\n说明\n期末考试占百分之六十\t\n-3.5\t\n"},
             Case{"xls_biff5.xls", "----- 工作表 1 -----\n课表\n星期一\tLab 实验\t\n3.5\t\n"},
         }) {
        ExtractResult r = extract(c.fixture);
        ASSERT_TRUE(r.ok) << c.fixture << ": " << r.note;
        EXPECT_EQ(r.text, c.text) << c.fixture;
    }
}

TEST(LegacyText, TheBytesDecideTheReader) {
    struct Case { std::string fixture, name, phrase; };
    for (const Case& c : {
             Case{"ppt_lo.ppt", "lecture.pptx", "----- 第 2 页 -----\n第二讲 线性表"},
             Case{"xls_lo.xls", "grades.xlsx", "2023001\t张三\t90.5\t"},
             Case{"doc_lo.doc", "outline.docx", "期末考试占百分之六十，平时"},
             Case{"doc_lo.doc", "outline.xls", "期末考试占百分之六十，平时"},
             Case{"docx_as_doc.doc", "outline.doc", "期末考试占百分之六十，平时"},
             Case{"xls_lo.xls", "grades.doc", "2023001\t张三\t90.5\t"},
             // AbiWord's Word export writes RTF.
             Case{"doc_abiword.doc", "report.doc", "Objective: linked lists."},
         }) {
        ExtractResult r = extract_as(c.fixture, c.name);
        EXPECT_TRUE(r.ok) << c.name << ": " << r.note;
        EXPECT_NE(r.text.find(c.phrase), std::string::npos) << c.name << ":\n" << r.text;
    }
    testkit::TempDir dir;
    testkit::write(dir / "page.doc", "\xEF\xBB\xBF <HTML><body>课程 通知</body></html>");
    ExtractResult r = extract_text(dir / "page.doc", "doc", kLimit);
    EXPECT_TRUE(r.ok);
    EXPECT_NE(r.text.find("课程 通知"), std::string::npos);
}

TEST(LegacyText, NotesForWhatCannotBeRead) {
    // The Current User atom of a plain presentation ends its header with
    // this token; an encrypted one has another.
    std::vector<uint8_t> ppt = testkit::read_fixture("legacy/ppt_lo.ppt");
    const uint8_t plain_token[4] = {0x5F, 0xC0, 0x91, 0xE3};
    auto at = std::search(ppt.begin(), ppt.end(), plain_token, plain_token + 4);
    ASSERT_NE(at, ppt.end());
    const uint8_t encrypted_token[4] = {0xDF, 0xC4, 0xD1, 0xF3};
    std::copy(encrypted_token, encrypted_token + 4, at);
    testkit::TempDir dir;
    testkit::write(dir / "locked.ppt", std::string(ppt.begin(), ppt.end()));
    testkit::write(dir / "noise.ppt", std::string(4096, '\x5A'));
    testkit::write(dir / "stub.doc", "\xD0\xCF\x11\xE0");
    const auto fixture = [](const std::string& name) { return testkit::fixture("legacy/" + name); };

    struct Case { std::wstring path; std::string ext, note; };
    for (const Case& c : {
             Case{fixture("doc_word95.doc"), "doc", kOldFormatNote},
             Case{fixture("doc_encrypted.doc"), "doc", kEncryptedNote},
             Case{dir / "locked.ppt", "ppt", kEncryptedNote},
             Case{fixture("xls_encrypted.xls"), "xls", kEncryptedNote},
             Case{fixture("docx_encrypted.docx"), "docx", kEncryptedNote},
             Case{fixture("doc_truncated.doc"), "doc", kDamagedNote},
             Case{dir / "noise.ppt", "ppt", kDamagedNote},
             Case{dir / "stub.doc", "doc", kDamagedNote},
         }) {
        ExtractResult r = extract_text(c.path, c.ext, kLimit);
        EXPECT_FALSE(r.ok) << u8(c.path);
        EXPECT_EQ(r.note, c.note) << u8(c.path);
    }
}

}  // namespace

namespace {

struct Piece {
    uint32_t cp;  // where it starts; the last entry only ends the table
    uint32_t fc;  // raw, with the compression bit
};

// A Word 97 FIB of the usual shape (14 shorts, 22 longs, 93 pairs) over a
// stream that holds `chars` as UTF-16 at 1024 and as bytes at 4096, and a
// table stream that holds only the piece table.
ExtractResult doc_with_pieces(const std::vector<Piece>& pieces, const std::u16string& chars, uint32_t ccp) {
    std::vector<uint8_t> wd(8192);
    wr16(&wd[0], 0xA5EC);
    wr16(&wd[2], 0xC1);
    wr16(&wd[32], 14);
    wr16(&wd[62], 22);
    wr32(&wd[76], ccp);
    wr16(&wd[152], 93);
    for (size_t i = 0; i < chars.size(); ++i) {
        wr16(&wd[1024 + 2 * i], chars[i]);
        wd[4096 + i] = uint8_t(chars[i]);
    }
    std::vector<uint8_t> plc(4 * pieces.size() + 8 * (pieces.size() - 1));
    for (size_t i = 0; i < pieces.size(); ++i) wr32(&plc[4 * i], pieces[i].cp);
    for (size_t i = 0; i + 1 < pieces.size(); ++i) wr32(&plc[4 * pieces.size() + 8 * i + 2], pieces[i].fc);
    // A property run first, then the piece table with its length.
    const uint8_t head[] = {0x01, 0x02, 0x00, 0xAA, 0xBB, 0x02};
    std::vector<uint8_t> table(sizeof head + 4 + plc.size());
    std::copy(std::begin(head), std::end(head), table.begin());
    wr32(&table[sizeof head], uint32_t(plc.size()));
    std::copy(plc.begin(), plc.end(), table.begin() + sizeof head + 4);
    wr32(&wd[154 + 8 * 33], 0);
    wr32(&wd[154 + 8 * 33 + 4], uint32_t(table.size()));
    return doc_text(wd, table);
}

}  // namespace

TEST(LegacyText, PieceTables) {
    const std::u16string chars = u"AB\x13 HYPERLINK \"x\" \x14link\x15.\r";
    const uint32_t n = uint32_t(chars.size());
    const uint32_t packed = 0x40000000u | (4096 * 2);
    struct Case { const char* what; std::vector<Piece> pieces; uint32_t ccp; std::string text; };
    for (const Case& c : {
             Case{"one piece", {{0, 1024}, {n, 0}}, n, "ABlink.\n"},
             Case{"a compressed piece", {{0, packed}, {n, 0}}, n, "ABlink.\n"},
             Case{"cut at the text's length", {{0, 1024}, {n, 0}}, 2, "AB"},
             Case{"pieces in another order", {{0, 1024 + 4}, {n - 2, 1024}, {n, 0}}, n, "link.\nAB"},
             // A table that steps back would read the same text again and again.
             Case{"a piece that steps back", {{0, 1024}, {2, 1024}, {1, 1024}, {n, 0}}, n, "AB"},
             Case{"a piece past the stream", {{0, 0x100000}, {2, 1024 + 4}, {n, 0}}, n, "link.\n"},
             Case{"characters counted beyond the stream", {{0, 8000}, {0x30000000, 0}}, 0x30000000, ""},
         }) {
        ExtractResult r = doc_with_pieces(c.pieces, chars, c.ccp);
        EXPECT_TRUE(r.ok) << c.what << ": " << r.note;
        EXPECT_EQ(r.text, c.text) << c.what;
    }
}

namespace {

std::string prec(uint16_t ver_instance, uint16_t type, const std::string& payload) {
    std::vector<uint8_t> h(8);
    wr16(&h[0], ver_instance);
    wr16(&h[2], type);
    wr32(&h[4], uint32_t(payload.size()));
    return std::string(h.begin(), h.end()) + payload;
}

std::string le32s(uint32_t v) {
    std::vector<uint8_t> b(4);
    wr32(&b[0], v);
    return std::string(b.begin(), b.end());
}

}  // namespace

TEST(LegacyText, SlideListNamingOneContainerEverywhereStaysCheap) {
    // 20,000 slides in the list, all of them the one slide container of
    // 10,000 text atoms: it is read once, for the first slide.
    std::string atoms;
    for (int i = 0; i < 10000; ++i) atoms += prec(0, 0x0FA8, "Tx");
    const std::string slide = prec(0x000F, 0x03EE, atoms);
    std::string list;
    for (int i = 0; i < 20000; ++i) list += prec(0, 0x03F3, le32s(1) + std::string(16, '\0'));
    const std::string document = prec(0x000F, 0x03E8, prec(0x000F, 0x0FF0, list));
    const std::string dir = prec(0, 0x1772, le32s(1 | (2u << 20)) + le32s(0) + le32s(uint32_t(slide.size())));
    const uint32_t dir_at = uint32_t(slide.size() + document.size());
    const uint32_t edit_at = uint32_t(dir_at + dir.size());
    const std::string edit = prec(0, 0x0FF5, le32s(0) + le32s(0) + le32s(0) + le32s(dir_at) + le32s(2) +
                                                 le32s(3) + le32s(0));
    const std::string stream = slide + document + dir + edit;
    const std::string user = prec(0, 0x0FF6, le32s(20) + le32s(0xE391C05F) + le32s(edit_at) + std::string(8, '\0'));

    ExtractResult r = ppt_text({stream.begin(), stream.end()}, {user.begin(), user.end()}, false);
    ASSERT_TRUE(r.ok) << r.note;
    std::string first = "----- 第 1 页 -----\n";
    for (int i = 0; i < 10000; ++i) first += "Tx\n";
    first += "\n----- 第 2 页 -----\n\n";
    EXPECT_EQ(r.text.substr(0, first.size()), first);
    EXPECT_NE(r.text.find("----- 第 20000 页 -----\n\n"), std::string::npos);
    EXPECT_EQ(r.text.find("Tx", first.size()), std::string::npos);
}
