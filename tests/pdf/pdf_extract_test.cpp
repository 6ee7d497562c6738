// Whole documents through from_pdf: hand-made files for the exact rules,
// files made by LibreOffice, cairo, qpdf and Ghostscript for real structure.
#include <gtest/gtest.h>

#include "common/testkit.h"
#include "pdf_test_util.h"
#include "text/pdf.h"

using namespace pdftest;

namespace {

const char* const kNoStructure = "无法解析 PDF 对象结构";
const char* const kEncrypted = "PDF 已加密，需解密后才能提取正文";
const char* const kNoText = "PDF 无可提取文本（可能为扫描版图片 PDF，需 OCR）";

ExtractResult run(const std::string& pdf) { return from_pdf(bytes(pdf)); }

std::string page_head(int n) { return "----- 第 " + std::to_string(n) + " 页 -----\n"; }

// The text of a one-page document with this content stream.
std::string page_text(const std::string& content) {
    ExtractResult r = run(doc(page_obj(3, 4) + stream_obj(4, zlib(content))));
    EXPECT_TRUE(r.ok);
    std::string head = page_head(1);
    EXPECT_EQ(r.text.substr(0, head.size()), head);
    return r.text.substr(head.size());
}

TEST(PdfExtract, Refusals) {
    ExtractResult r = run("%PDF-1.4\n/Encrypt no objects here\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.note, kNoStructure);

    r = run(doc(obj(1, "<</Encrypt 9 0 R>>") + page_obj(3, 4) + stream_obj(4, "BT (x) Tj ET")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.note, kEncrypted);

    // Only the first 8 KiB and the last 64 KiB are searched.
    std::string pad(70000, ' ');
    r = run(doc(page_obj(3, 4) + std::string(9000, ' ') + "/Encrypt" + pad + stream_obj(4, "BT (x) Tj ET")));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.note, "");

    r = run(doc(obj(1, "<</Type/Catalog>>") + obj(3, "<</Type/Page>>")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.note, kNoText);
    EXPECT_EQ(r.length, 0u);
}

TEST(PdfExtract, TextOperators) {
    struct Case { std::string content, text; };
    for (const Case& c : {
             Case{"BT /F1 12 Tf (Hello) Tj ET", "Hello \n\n"},
             Case{"BT [(Hel) -20 (lo) -250 (World)] TJ ET", "Hello World \n\n"},
             Case{"[(a) -99 (b) -100 (c)] TJ", "ab c \n"},
             Case{"(a) Tj 0 -12 Td (b) Tj T* (c) ' 1 2 (d) \" 1 0 0 1 0 0 Tm (e) TJ", "a \nb \nc d \ne \n"},
             Case{"<48 69> Tj", "Hi \n"},
             Case{"Tj (a) 5 Tj", "\n"},             // no string before the operator
             Case{"(a) (b) ] TJ", "b \n"},           // no "[": the elements start at the second token
             Case{"[(a)] TJ ] TJ", "a a \n"},        // the nearest "[" is found again
             Case{"[] TJ (x) Tj", "x \n"},
             Case{"BT ET", "\n"},
             Case{"(\\222quoted\\223) Tj", "’quoted“ \n"},
         }) {
        EXPECT_EQ(page_text(c.content), c.text) << c.content;
    }
}

// Codes go through the ToUnicode map of the current font; a font without one
// shows WinAnsi.
TEST(PdfExtract, FontsAndToUnicode) {
    const std::string cmap = "beginbfchar <01> <6570> <02> <636E> endbfchar";
    std::string pdf = doc(obj(3, "<</Type/Page/Resources 5 0 R/Contents 4 0 R>>") +
                          stream_obj(4, "BT /F1 12 Tf <0102> Tj /F2 12 Tf (AB) Tj /F1 9 Tf [<01> -300 <02>] TJ ET") +
                          obj(5, "<</ProcSet[/PDF]/Font 6 0 R>>") + obj(6, "<</F1 7 0 R/F2 8 0 R>>") +
                          obj(7, "<</Type/Font/Subtype/TrueType/ToUnicode 9 0 R>>") +
                          obj(8, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>") + stream_obj(9, zlib(cmap)));
    ExtractResult r = run(pdf);
    EXPECT_EQ(r.text, page_head(1) + "数据 AB 数 据 \n\n");

    // Inline resources with an inline font dictionary.
    pdf = doc(obj(3, "<</Type/Page/Resources<</Font<</F1 7 0 R>>>>/Contents 4 0 R>>") +
              stream_obj(4, "/F1 1 Tf <0201> Tj") + obj(7, "<</ToUnicode 9 0 R>>") + stream_obj(9, cmap));
    EXPECT_EQ(run(pdf).text, page_head(1) + "据数 \n");
}

// Pages come in file order: top-level page objects first, then the pages of
// object streams by number, whatever the page tree says. Pages without
// content get no number.
TEST(PdfExtract, PageOrderAndContents) {
    const std::string packed_objs = "20 0 <</Type/Page/Contents 4 0 R>>";
    std::string pdf = doc(obj(1, "<</Type/Pages/Kids[20 0 R 12 0 R 10 0 R]>>") +
                          stream_obj(2, zlib(packed_objs), "/Type/ObjStm/N 1/First 5") +
                          obj(12, "<</Type /Page /Contents [4 0 R 5 0 R]>>") +
                          obj(11, "<</Type/Page/MediaBox[0 0 1 1]>>") +
                          obj(10, "<</Type\n/Page/Contents 6 0 R>>") +
                          stream_obj(4, "(four) Tj") + stream_obj(5, "(five) Tj") + stream_obj(6, "q Q"));
    ExtractResult r = run(pdf);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, page_head(1) + "four five \n" + page_head(2) + "\n" + page_head(3) + "four \n");
}

TEST(PdfExtract, WithoutPageObjectsEveryObjectIsTried) {
    // No /Type /Page anywhere: the /Pages node passes the prefix test.
    std::string pdf = doc(obj(1, "<</Type/Pages/Contents 4 0 R>>") + stream_obj(4, "(tree) Tj"));
    EXPECT_EQ(run(pdf).text, page_head(1) + "tree \n");
}

// Hostile content: arrays whose elements are shown again and again stop once
// they have cost more than the content itself, instead of growing the text
// by the square of the content.
TEST(PdfExtract, RepeatedArraysAreBounded) {
    std::string content = "[";
    for (int i = 0; i < 2000; ++i) content += "(abcdefgh)";
    for (int i = 0; i < 100000; ++i) content += "] TJ ";
    std::string text = page_text(content);
    EXPECT_GT(text.size(), 16000u * 2);
    EXPECT_LT(text.size(), content.size() * 2);
    EXPECT_EQ(text.substr(0, 16), "abcdefghabcdefgh");
}

std::vector<uint8_t> fixture(const std::string& name) { return testkit::read_fixture("pdf/" + name); }

// LibreOffice: subset fonts with one-byte codes, a ToUnicode map, TJ arrays
// with literal escapes such as (\r) for the code 13.
TEST(PdfFixtures, LibreOfficeChinese) {
    ExtractResult r = from_pdf(fixture("chinese.pdf"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, page_head(1) + "数据结构与算法 课程大纲 \nWeek 1:  \n线性表与链表 \n\n" +
                          page_head(2) + "第二章 栈和队列 \n\n");
}

// cairo: a Type0 font with Identity-H, so every code is two bytes, beside a
// simple font for the Latin text; each space is a "Tj" of its own.
TEST(PdfFixtures, CairoCidFont) {
    ExtractResult r = from_pdf(fixture("cid.pdf"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, page_head(1) + "第三讲   排序算法 \n快速排序与归并排序  Quick sort \n\n");
}

TEST(PdfFixtures, QpdfObjectStreamsGiveTheSameText) {
    ExtractResult plain = from_pdf(fixture("chinese.pdf"));
    ExtractResult packed = from_pdf(fixture("objstm.pdf"));
    ASSERT_TRUE(packed.ok);
    EXPECT_EQ(packed.text, plain.text);
}

TEST(PdfFixtures, QpdfEncrypted) {
    ExtractResult r = from_pdf(fixture("encrypted.pdf"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.note, kEncrypted);
}

// The update redefines page 1, which is then listed twice, both times with
// its last definition.
TEST(PdfFixtures, IncrementalUpdate) {
    ExtractResult r = from_pdf(fixture("incremental.pdf"));
    ASSERT_TRUE(r.ok);
    const std::string page1 = "数据结构与算法 课程大纲 \nWeek 1:  \n线性表与链表 \nRevised syllabus \n\n";
    EXPECT_EQ(r.text, page_head(1) + page1 + page_head(2) + "第二章 栈和队列 \n\n" + page_head(3) + page1);
}

TEST(PdfFixtures, Ghostscript) {
    ExtractResult r = from_pdf(fixture("ghostscript.pdf"));
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.text.find("Lecture 3: Sorting"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("Quick sort and merge sort"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find(page_head(2) + "Homework due Friday"), std::string::npos) << r.text;
}

}  // namespace
