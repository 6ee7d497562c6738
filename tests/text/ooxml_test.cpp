/*
 * Tests OOXML text extraction: entity decoding, tag text picking, and from_docx, from_pptx and
 * from_xlsx run over archives built in memory with zipbuild. Each Item gives a member name, its
 * bytes and a zip method, 0 for stored and 8 for raw_deflate output. The expected strings fix the
 * layout: one line per paragraph or row, a tab after every cell, numbered slide and sheet headers,
 * and a fixed note when nothing usable is found. The last two tests check that repeated shared
 * strings and repeated inflation stop near their size guards.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/xml_text.h"
#include "text/ooxml.h"
#include "zipreader/zip_builder.h"

namespace {

using zipbuild::Item;

// A failed open is recorded by EXPECT_TRUE, which does not stop the test, so the test goes on with
// the unopened reader.
ZipReader open_zip(const std::vector<Item>& items) {
    ZipReader z;
    EXPECT_TRUE(z.open(zipbuild::build(items)));
    return z;
}

// Wraps document.xml in a minimal package: a stored content-types member and the document
// deflated.
ExtractResult docx(const std::string& document_xml) {
    return from_docx(open_zip({{"[Content_Types].xml", "<Types/>", 0},
                               {"word/document.xml", zipbuild::raw_deflate(document_xml), 8}}));
}

TEST(Ooxml, DecodeEntities) {
    struct Case { std::string in, out; };
    for (const Case& c : {
             // Only the XML entities and numeric references are decoded; &nbsp; is left as
             // written.
             Case{"A&amp;B &lt;x&gt; &#x4E2D;&#25991; &nbsp;", "A&B <x> 中文 &nbsp;"},
             Case{"&#x1F600;|&#128512;", "\xF0\x9F\x98\x80|\xF0\x9F\x98\x80"},
             Case{"&quot;&apos;&#X41;", "\"'A"},
             Case{"&#0;&#;&#x;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
             Case{"&#x110000;", "\xEF\xBF\xBD"},
             Case{"&#xD800;&#xDFFF;&#x110041;&#12abc;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
             Case{"&#xD7FF;&#xE000;&#x10FFFF;", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
             Case{"a & b; c", "a & b; c"},
             Case{"&verylongname;", "&verylongname;"},      // ';' more than 12 bytes on
             Case{"&amp", "&amp"},
             Case{"&&amp;", "&&"},
             Case{"tail &", "tail &"},
         }) {
        EXPECT_EQ(decode_entities(c.in), c.out) << c.in;
    }
    // Each '&' looks no further than 12 bytes for its ';' (a search to the
    // end of the text for each would take minutes here).
    std::string amps(4 << 20, '&');
    // 4 << 20 is 4,194,304 lone '&' characters, all kept as they are, and only the final "&amp;"
    // is decoded.
    EXPECT_EQ(decode_entities(amps + "&amp;"), amps + "&");
}

TEST(Ooxml, PickTagText) {
    // Only w:t elements count, not w:tab or w:tbl, whose names merely start the same way. An empty
    // w:t adds nothing; inner tags are dropped but their text is kept: "a" + " b" + "cd&".
    EXPECT_EQ(pick_tag_text("<w:t>a</w:t><w:tab/><w:t xml:space=\"preserve\"> b</w:t><w:t />"
                            "<w:tbl><w:t>c<x>d</x>&amp;</w:t>",
                            "w:t"),
              "a bcd&");
    // A w:t that is never closed adds nothing.
    EXPECT_EQ(pick_tag_text("<w:t>x</w:t><w:t>y", "w:t"), "x");
    EXPECT_EQ(pick_tag_text("<w:t>ab<c</w:t>", "w:t"), "ab");
    EXPECT_EQ(pick_tag_text("<w:tab/><w:tbl>", "w:t"), "");
}

TEST(Ooxml, DocxParagraphsTabsAndBreaks) {
    // The w:tab inside w:tabs defines a tab stop and adds no tab; only the run's w:tab does. w:br
    // gives a newline. The w:t opened before "b" is never closed within its paragraph, and the
    // final paragraph has no </w:p> yet still ends in '\n'.
    ExtractResult r = docx(
        "<w:document><w:body>"
        "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"2880\"/></w:tabs></w:pPr>"
        "<w:r><w:t>左</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>右</w:t></w:r></w:p>"
        "<w:p w:rsidR=\"00AB\"><w:r><w:t xml:space=\"preserve\">A&amp;B </w:t><w:br/><w:t>x</w:t></w:r></w:p>"
        "<w:p/>"
        "<w:p><w:r><w:t>a</w:t><w:t>b</w:r></w:p>"
        "<w:p><w:r><w:t>tail</w:t>");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.note.empty());
    // The self-closing <w:p/> spans up to the next </w:p>, taking that paragraph.
    EXPECT_EQ(r.text, "左\t右\nA&B \nx\na\ntail\n");
}

TEST(Ooxml, DocxFallbacksAndErrors) {
    // Without any w:p, the w:t texts are joined with no separator and no newline.
    EXPECT_EQ(docx("<w:document><w:body><w:t>one</w:t><w:t>two</w:t></w:body></w:document>").text, "onetwo");
    ExtractResult empty = docx("<w:document><w:body></w:body></w:document>");
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.text, "");

    // The member name is matched case-sensitively, so "Word/document.xml" is not found.
    ExtractResult missing = from_docx(open_zip({{"Word/document.xml", "<w:p><w:t>x</w:t></w:p>", 0}}));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.note, "不是标准 docx（缺少 word/document.xml）");
}

TEST(Ooxml, PptxSlidesInNaturalOrder) {
    std::vector<Item> items;
    // The slides are listed out of order; the output must follow the numbers 1 to 12, so slide10
    // comes after slide9, and the .rels members are not taken as slides.
    for (int n : {10, 2, 12, 1, 11, 3, 4, 5, 6, 7, 8, 9}) {
        std::string xml = "<p:sld><p:txBody><a:p><a:r><a:t>S" + std::to_string(n) + "</a:t></a:r></a:p></p:txBody></p:sld>";
        items.push_back({"ppt/slides/slide" + std::to_string(n) + ".xml", xml, 0});
        items.push_back({"ppt/slides/_rels/slide" + std::to_string(n) + ".xml.rels", "<Relationships/>", 0});
    }
    ExtractResult r = from_pptx(open_zip(items));
    ASSERT_TRUE(r.ok);
    std::string want;
    for (int n = 1; n <= 12; ++n) want += "----- 第 " + std::to_string(n) + " 页 -----\nS" + std::to_string(n) + "\n\n";
    EXPECT_EQ(r.text, want);
}

TEST(Ooxml, PptxParagraphRules) {
    ExtractResult r = from_pptx(open_zip({
        {"ppt/slides/slide1.xml",
         "<a:p><a:r><a:t>Hel</a:t></a:r><a:r><a:t xml:space=\"preserve\">lo &amp; </a:t></a:r><a:br/>"
         "<a:r><a:t>bye</a:t></a:r></a:p><a:p><a:r><a:t>open", 0},
        {"ppt/slides/slide2.xml", "<p:sld><a:t>no paragraph</a:t></p:sld>", 0},
        {"ppt/slides/slide3.xml", "BZh9", 12},  // cannot be read: number 3 is missing
        {"ppt/slides/slide4.xml", "<p:sld/>", 0},
        {"ppt/slides/slide5.xm", "<a:p><a:t>not a slide</a:t></a:p>", 0},
    }));
    ASSERT_TRUE(r.ok);
    // Here a:br adds no break; the unfinished last paragraph of slide 1 gives only an empty line.
    // Text outside a:p is taken whole, an unreadable slide loses its header too, headers keep the
    // file's number, and "slide5.xm" is ignored.
    EXPECT_EQ(r.text,
              "----- 第 1 页 -----\nHello & bye\n\n\n"
              "----- 第 2 页 -----\nno paragraph\n"
              "----- 第 4 页 -----\n\n");

    ExtractResult none = from_pptx(open_zip({{"ppt/presentation.xml", "<p:presentation/>", 0}}));
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.note, "未找到幻灯片内容");
}

// Indices 0 to 3: rich runs are joined, index 2 is empty, and index 3 also carries its rPh text
// "ph".
const char* kSharedStrings =
    "<sst><si><t>星期一</t></si>"
    "<si><r><t>Rich</t></r><r><rPr/><t xml:space=\"preserve\"> text</t></r></si>"
    "<si><t/></si>"
    "<si><t>A&amp;B</t><rPh><t>ph</t></rPh></si></sst>";

TEST(Ooxml, XlsxCellsAndSharedStrings) {
    std::string sheet =
        "<worksheet><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"/><c r=\"C1\"><v>5</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>99</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>in&amp;line</t></is></c>"
        "<c r=\"C2\" t=\"s\"><v>1</v></c><c r=\"D2\"><f>1+1</f><v>2</v></c><c r=\"E2\" t=\"s\"><v>-1</v></c></row>"
        "<row r=\"3\"></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>3</v></c><c r=\"B4\" s=\"2\" t=\"s\"><v>2</v></c></row>"
        "</sheetData></worksheet>";
    ExtractResult r = from_xlsx(open_zip({
        {"xl/sharedStrings.xml", zipbuild::raw_deflate(kSharedStrings), 8},
        {"xl/worksheets/sheet1.xml", zipbuild::raw_deflate(sheet), 8},
    }));
    ASSERT_TRUE(r.ok);
    // A cell with no value adds nothing (B1), while an index out of range (99, -1) gives an empty
    // field with its tab. D2 shows its cached 2, not the formula. The empty row 3 gives no line.
    EXPECT_EQ(r.text,
              "----- 工作表 1 -----\n"
              "星期一\t5\t\n"
              "\tin&line\tRich text\t2\t\t\n"
              "A&Bph\t\t\n");
}

TEST(Ooxml, XlsxSheetsWithoutSharedStrings) {
    ExtractResult r = from_xlsx(open_zip({
        {"xl/worksheets/sheet10.xml", "<row><c><v>10</v></c></row>", 0},
        {"xl/worksheets/sheet2.xml", "<row><c t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><t>two</t></is></c></row>", 0},
        {"xl/worksheets/sheet1.xml", "<row><c><v>1.5</v></c></row>", 0},
        {"xl/worksheets/_rels/sheet1.xml.rels", "<Relationships/>", 0},
    }));
    ASSERT_TRUE(r.ok);
    // Sheets follow their file numbers 1, 2, 10 but are headed 1 to 3 by position. Without
    // sharedStrings, index 0 gives an empty cell.
    EXPECT_EQ(r.text,
              "----- 工作表 1 -----\n1.5\t\n"
              "----- 工作表 2 -----\n\ttwo\t\n"
              "----- 工作表 3 -----\n10\t\n");

    ExtractResult none = from_xlsx(open_zip({{"xl/workbook.xml", "<workbook/>", 0}}));
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.note, "未找到工作表内容");
}

}  // namespace

namespace {

// One shared string repeated in every cell of one row would grow the row
// far past the 64 MiB guard before the guard is looked at.
TEST(Ooxml, XlsxRowOfRepeatedLongStringsStopsNearTheGuard) {
    // One 2 MiB string used in 100 cells would give about 200 MiB in one row; the text must stop
    // between 64 and 67 MiB, and row 2 is never reached.
    std::string sst = "<sst><si><t>" + std::string(2 << 20, 'x') + "</t></si></sst>";
    std::string row = "<row r=\"1\">";
    for (int i = 0; i < 100; ++i) row += "<c t=\"s\"><v>0</v></c>";
    row += "</row><row r=\"2\"><c><v>7</v></c></row>";
    ExtractResult r = from_xlsx(open_zip({{"xl/sharedStrings.xml", zipbuild::raw_deflate(sst), 8},
                                          {"xl/worksheets/sheet1.xml", row, 0}}));
    ASSERT_TRUE(r.ok);
    EXPECT_GT(r.text.size(), 64u << 20);
    EXPECT_LT(r.text.size(), 67u << 20);
    EXPECT_EQ(r.text.find("7\t"), std::string::npos);
}

// Many directory entries may point at one deflated bomb: each slide then
// inflates the same 16 MiB again, and reading stops after about 256 MiB.
TEST(Ooxml, PptxSlidesSharingOneBombStop) {
    std::vector<Item> items = {{"ppt/slides/slide1.xml", zipbuild::raw_deflate(std::string(16 << 20, ' ')), 8}};
    for (int n = 2; n <= 200; ++n) items.push_back({"ppt/slides/slide" + std::to_string(n) + ".xml", "", 0, 0});
    ExtractResult r = from_pptx(open_zip(items));
    ASSERT_TRUE(r.ok);
    // Sixteen slides inflate 256 MiB; slide 17 still gets its header, but slide 18 must not
    // appear.
    EXPECT_NE(r.text.find("----- 第 17 页 -----"), std::string::npos);
    EXPECT_EQ(r.text.find("----- 第 18 页 -----"), std::string::npos);
}

}  // namespace
