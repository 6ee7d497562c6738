// Whole documents through from_pdf: hand-made files for the exact rules,
// files made by LibreOffice, cairo, qpdf and Ghostscript for real structure.
#include <gtest/gtest.h>

#include "common/testkit.h"
#include "core/os.h"
#include "pdf_test_util.h"
#include "text/extract.h"
#include "text/pdf.h"
#include "text/pdf_fonts.h"
#include "text/pdf_objects.h"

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

// Positions come from the text and graphics state; the font F1 is missing,
// so every glyph is 500 units wide (5 points at size 10).
TEST(PdfExtract, TextOperators) {
    struct Case { std::string content, text; };
    for (const Case& c : {
             Case{"(Hello) Tj ( World) Tj", "Hello World\n"},
             Case{"[(Hel) -20 (lo) -250 (World)] TJ", "Hello World\n"},
             Case{"[(a) -99 (b) -101 (c)] TJ", "ab c\n"},
             Case{"(a) Tj 0 -12 Td (b) Tj", "a\nb\n"},
             Case{"12 TL (a) Tj T* (b) Tj (c) ' 1 2 (d) \"", "a\nb\nc\nd\n"},
             Case{"0 -12 TD (a) Tj T* (b) Tj", "a\nb\n"},
             Case{"(a) Tj 0 -40 Td (b) Tj", "a\n\nb\n"},
             Case{"1 0 0 1 100 700 Tm (ab) Tj 1 0 0 1 110 700 Tm (cd) Tj 1 0 0 1 140 700 Tm (e) Tj", "abcd e\n"},
             Case{"ET 2 0 0 2 0 0 cm BT /F1 10 Tf (ab) Tj ET BT 1 0 0 1 10 0 Tm (cd) Tj", "abcd\n"},
             Case{"ET q 1 0 0 1 0 -100 cm BT /F1 10 Tf (a) Tj ET Q BT /F1 10 Tf (b) Tj", "a\nb\n"},
             Case{"(x) Tj 3 Ts (2) Tj 0 Ts (y) Tj", "x2y\n"},
             Case{"2 Tc (ab) Tj 1 0 0 1 14 0 Tm (c) Tj", "abc\n"},
             Case{"10 Tw (a b) Tj 1 0 0 1 25 0 Tm (c) Tj", "a bc\n"},
             Case{"50 Tz (abcd) Tj 1 0 0 1 10 0 Tm (e) Tj", "abcde\n"},
             Case{"0 1 -1 0 100 100 Tm (up) Tj", "up\n"},
             Case{"0 -1 1 0 100 700 Tm (down) Tj 0 -1 1 0 88 700 Tm (next) Tj", "down\nnext\n"},
             Case{"<48 69> Tj", "Hi\n"},
             Case{"[(a)] TJ ] TJ", "aa\n"},        // the nearest "[" is found again
             Case{"[] TJ (x) Tj", "x\n"},
             Case{"(\\222quoted\\223) Tj", "’quoted“\n"},
             // /ActualText stands for the glyphs of its span, once; empty, for none.
             Case{"/Span <</ActualText (Hello)>> BDC (H) Tj (ello!) Tj EMC ( World) Tj", "Hello World\n"},
             Case{"/Span<</ActualText <FEFF5173 4E8E>>>BDC (xy) Tj EMC", "关于\n"},
             Case{"(ab) Tj /Span<</ActualText()>>BDC 1 0 0 1 0.3 0 Tm (xx) Tj EMC", "ab\n"},
             Case{"/Span<</ActualText(ab)>>BDC /P BMC (x) Tj EMC (y) Tj EMC (c) Tj", "ab c\n"},
             Case{"/P <</MCID 0>> BDC (a) Tj EMC EMC (b) Tj", "ab\n"},  // a stray EMC
             // Painted twice a little apart (a fake bold): read once.
             Case{"(bold) Tj 1 0 0 1 0.4 0.2 Tm (bold) Tj 1 0 0 1 25 0 Tm (bold) Tj", "bold bold\n"},
         }) {
        EXPECT_EQ(page_text("BT /F1 10 Tf " + c.content + " ET"), c.text + "\n") << c.content;
    }
}

// Codes go through the ToUnicode map of the current font and advance by its
// widths; a font without a map shows WinAnsi.
TEST(PdfExtract, FontsAndToUnicode) {
    const std::string cmap = "beginbfchar <01> <6570> <02> <636E> endbfchar";
    std::string pdf = doc(obj(3, "<</Type/Page/Resources 5 0 R/Contents 4 0 R>>") +
                          stream_obj(4, "BT /F1 12 Tf <0102> Tj /F2 12 Tf (AB) Tj /F1 9 Tf [<01> -300 <02> -1200 <01>] TJ ET") +
                          obj(5, "<</ProcSet[/PDF]/Font 6 0 R>>") + obj(6, "<</F1 7 0 R/F2 8 0 R>>") +
                          obj(7, "<</Type/Font/Subtype/TrueType/ToUnicode 9 0 R>>") +
                          obj(8, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>") + stream_obj(9, zlib(cmap)));
    ExtractResult r = run(pdf);
    // Between Chinese characters a third of an em is letter spacing, more
    // than an em a gap.
    EXPECT_EQ(r.text, page_head(1) + "数据AB数据 数\n\n");

    // Inline resources with an inline font dictionary; Qt (wkhtmltopdf) maps
    // its space glyph to a tab, which reads as a space.
    pdf = doc(obj(3, "<</Type/Page/Resources<</Font<</F1 7 0 R>>>>/Contents 4 0 R>>") +
              stream_obj(4, "/F1 1 Tf <020301> Tj") + obj(7, "<</ToUnicode 9 0 R>>") +
              stream_obj(9, "beginbfchar <01> <6570> <02> <636E> <03> <0009> endbfchar"));
    EXPECT_EQ(run(pdf).text, page_head(1) + "据 数\n\n");
}

// Glyph advances: /FirstChar and /Widths of a simple font (in an object of
// their own here), /W and /DW of a CID font; a gap of 200 units is a word gap
// only where the glyphs are as narrow as the font says.
TEST(PdfExtract, GlyphWidths) {
    const std::string cmap = "beginbfrange <0001> <0003> <0061> endbfrange";
    auto text = [&](const std::string& font, const std::string& extra, const std::string& shown) {
        return run(doc(obj(3, "<</Type/Page/Resources<</Font<</F1 7 0 R>>>>/Contents 4 0 R>>") +
                       stream_obj(4, "BT /F1 10 Tf " + shown + " Tj 1 0 0 1 20 0 Tm (c) Tj ET") +
                       obj(7, font) + extra))
            .text;
    };
    // Two glyphs then the next run at 20: 2 x 960 units end at 19.2 (no
    // word gap), 2 x 800 end at 16 (a word gap); CID fonts default to 1000.
    EXPECT_EQ(text("<</FirstChar 97/Widths 8 0 R>>", obj(8, "[960 960]"), "(ab)"), page_head(1) + "abc\n\n");
    EXPECT_EQ(text("<</FirstChar 97/Widths[800 800]>>", "", "(ab)"), page_head(1) + "ab c\n\n");
    EXPECT_EQ(text("<</FirstChar 97/Widths[960]/FontDescriptor 8 0 R>>", obj(8, "<</MissingWidth 960>>"), "(ab)"),
              page_head(1) + "abc\n\n");
    // Standard fonts without /Widths take their own metrics: "m" is 833
    // units in Helvetica, "i" 278 in its bold (the next run is a word away,
    // not inside it).
    EXPECT_EQ(text("<</BaseFont/Helvetica>>", "", "(mmm)"), page_head(1) + "mmmc\n\n");
    EXPECT_EQ(text("<</BaseFont/ABCDEF+Arial,Bold>>", "", "(iiiiii)"), page_head(1) + "iiiiii c\n\n");
    EXPECT_EQ(text("<</BaseFont/Courier>>", "", "(iii)"), page_head(1) + "iii c\n\n");
    const std::string type0 = "<</Subtype/Type0/Encoding/Identity-H/ToUnicode 9 0 R/DescendantFonts[8 0 R]>>";
    const std::string tu = stream_obj(9, cmap);
    struct Case { std::string cid, text; };
    for (const Case& c : {
             Case{"<<>>", "abc"},
             Case{"<</DW 800>>", "ab c"},
             Case{"<</W[1 [800] 2 3 800]>>", "ab c"},
             Case{"<</W[1 2 800]>>", "ab c"},
             Case{"<</DW 800/W 10 0 R>>", "abc"},
         }) {
        EXPECT_EQ(text(type0, obj(8, c.cid) + obj(10, "[1 2 960]") + tu, "<00010002>"), page_head(1) + c.text + "\n\n") << c.cid;
    }
}

// Fonts without a ToUnicode map (TeX's Type 1 fonts) name their glyphs in
// /Differences; ligatures come out as their letters.
TEST(PdfExtract, DifferencesGlyphNames) {
    std::string pdf = doc(obj(3, "<</Type/Page/Resources<</Font<</F1 7 0 R>>>>/Contents 4 0 R>>") +
                          stream_obj(4, "BT /F1 10 Tf (De\\014nite \\047s\\031) Tj ET") +
                          obj(7, "<</Subtype/Type1/Encoding 8 0 R>>") +
                          obj(8, "<</Differences[12/fi 25/quoteright 39/quoteright/a.sc]>>"));
    EXPECT_EQ(run(pdf).text, page_head(1) + "Definite ’s’\n\n");
    struct Name { const char* name; uint32_t cp; };
    for (const Name& n : {Name{"uni4E00", 0x4E00}, Name{"u1F600", 0x1F600}, Name{"uniD800", 0}, Name{"g123", 0},
                          Name{"greaterequal", 0x2265}, Name{"element", 0x2208}, Name{"Alpha", 0x391},
                          Name{"uni00660069", 0x66}, Name{"f_i", 0xFB01}, Name{"T_h", 'T'}, Name{"uni4e00", 0}})
        EXPECT_EQ(glyph_name_char(n.name), n.cp) << n.name;
}

// groff: a ToUnicode map for the ligatures only. It wins for the codes it
// maps; the others keep their /Differences names over the named base
// encoding, and WinAnsi where neither says.
TEST(PdfExtract, PartialToUnicodeFallsBackToTheEncoding) {
    auto text = [](const std::string& font, const std::string& shown) {
        return run(doc(obj(3, "<</Type/Page/Resources<</Font<</F1 7 0 R>>>>/Contents 4 0 R>>") +
                       stream_obj(4, "BT /F1 10 Tf (" + shown + ") Tj ET") + obj(7, font) +
                       stream_obj(9, "beginbfchar <0C> <FB01> endbfchar")))
            .text;
    };
    EXPECT_EQ(text("<</ToUnicode 9 0 R/Encoding<</Differences[138/emdash 200/greaterequal/element]>>>>",
                   "\\212 identi\\014ers \\310 \\311 \\223"),
              page_head(1) + "— identifiers ≥ ∈ “\n\n");
    EXPECT_EQ(text("<</Encoding/MacRomanEncoding>>", "\\322x\\323 \\200"), page_head(1) + "“x” Ä\n\n");
    EXPECT_EQ(text("<</Encoding<</BaseEncoding/StandardEncoding/Differences[65/B]>>>>", "A\\047"),
              page_head(1) + "B’\n\n");
    EXPECT_EQ(text("<</BaseFont/Symbol>>", "a\\243"), page_head(1) + "α≤\n\n");
}

// CJK fonts without a ToUnicode map: the predefined CMap cuts the string
// into codes of one or two bytes and gives their CIDs, the collection's
// table their characters; Unicode CMaps give them directly, and an Identity
// font its collection by /CIDSystemInfo.
TEST(PdfExtract, CjkFontsWithoutToUnicode) {
    struct Case { std::string encoding, ordering, shown, text; };
    for (const Case& c : {
             Case{"GBK-EUC-H", "GB1", "<32303235C4EA B9D8D3DA>", "2025年关于"},
             Case{"GBK-EUC-V", "GB1", "<B9D8D3DA>", "关于"},
             Case{"GB-EUC-H", "GB1", "<B9D8D3DA>", "关于"},
             Case{"90ms-RKSJ-H", "Japan1", "<93FA967B41>", "日本A"},
             Case{"KSCms-UHC-H", "Korea1", "<C7D1B1B9>", "한국"},
             Case{"ETen-B5-H", "CNS1", "<A4A4A4E5>", "中文"},
             Case{"UniGB-UCS2-H", "GB1", "<51734E8E>", "关于"},
             Case{"UniGB-UTF16-V", "GB1", "<D840DC00 4E8E>", "\xF0\xA0\x80\x80于"},
             Case{"Identity-H", "GB1", "<073110BF>", "关于"},
             // Columns of vertical writing, read down and right to left.
             Case{"Identity-V", "GB1", "<073110BF> Tj 1 0 0 1 85 700 Tm <0731>", "关于\n关"},
             Case{"GBK-EUC-V", "GB1", "<B9D8> Tj 1 0 0 1 100 690 Tm <D3DA> Tj 1 0 0 1 88 700 Tm <B9D8>", "关于\n关"},
             Case{"GBK-EUC-H", "GB1", "<B9>", ""},  // half a code shows nothing
         }) {
        std::string pdf = doc(obj(3, "<</Type/Page/Resources<</Font<</F1 7 0 R>>>>/Contents 4 0 R>>") +
                              stream_obj(4, "BT /F1 10 Tf 1 0 0 1 100 700 Tm " + c.shown + " Tj ET") +
                              obj(7, "<</Subtype/Type0/Encoding/" + c.encoding + "/DescendantFonts[8 0 R]>>") +
                              obj(8, "<</Subtype/CIDFontType0/CIDSystemInfo 9 0 R>>") +
                              obj(9, "<</Registry(Adobe)/Ordering(" + c.ordering + ")/Supplement 4>>"));
        ExtractResult r = run(pdf);
        EXPECT_EQ(r.text, c.text.empty() ? "" : page_head(1) + c.text + "\n\n") << c.encoding << " " << c.shown;
    }
}

// A long string is decoded a chunk at a time; a chunk of mixed one- and
// two-byte codes ends between codes, never inside one.
TEST(PdfExtract, LongCjkStringKeepsItsCodesWhole) {
    std::string hex = "41", text = "A";
    for (int i = 0; i < 7000; ++i) {
        hex += "93FA";
        text += "日";
    }
    std::string pdf = doc(obj(3, "<</Type/Page/Resources<</Font<</F1 7 0 R>>>>/Contents 4 0 R>>") +
                          stream_obj(4, "BT /F1 10 Tf <" + hex + "> Tj ET") +
                          obj(7, "<</Subtype/Type0/Encoding/90ms-RKSJ-H/DescendantFonts[8 0 R]>>") +
                          obj(8, "<</Subtype/CIDFontType0/CIDSystemInfo<</Registry(Adobe)/Ordering(Japan1)>>>>"));
    EXPECT_EQ(run(pdf).text, page_head(1) + text + "\n\n");
}

// Pages come in the order of the page tree, pages outside it left out; a
// tree with a missing kid gives file order instead: top-level page objects
// first, then the pages of object streams by number. Pages without content
// get no number.
TEST(PdfExtract, PageOrderAndContents) {
    const std::string packed_objs = "20 0 <</Type/Page/Contents 4 0 R>>";
    auto pdf = [&](const std::string& kids) {
        return doc(obj(1, "<</Type/Pages/Kids[" + kids + "]>>") +
                   stream_obj(2, zlib(packed_objs), "/Type/ObjStm/N 1/First 5") +
                   obj(12, "<</Type /Page /Contents [4 0 R 5 0 R]>>") + obj(11, "<</Type/Page/MediaBox[0 0 1 1]>>") +
                   obj(10, "<</Type\n/Page/Contents 6 0 R>>") + stream_obj(4, "BT /F1 10 Tf (four) Tj ET") +
                   stream_obj(5, "BT /F1 10 Tf 0 -20 Td (five) Tj ET") + stream_obj(6, "q Q"));
    };
    ExtractResult r = run(pdf("20 0 R 12 0 R 10 0 R"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, page_head(1) + "four\n\n" + page_head(2) + "four\nfive\n\n" + page_head(3) + "\n");
    r = run(pdf("12 0 R 30 0 R"));
    EXPECT_EQ(r.text, page_head(1) + "four\nfive\n\n" + page_head(2) + "\n" + page_head(3) + "four\n\n");
}

// Resources a page does not hold are taken from the nearest parent that has
// them, through indirect objects; a loop of parents ends the search.
TEST(PdfExtract, InheritedResources) {
    const std::string cmap = stream_obj(9, "beginbfchar <01> <6570> <02> <636E> endbfchar");
    const std::string fonts = "<</Font<</F1 7 0 R>>>>";
    const std::string rest = stream_obj(4, "BT /F1 10 Tf <0102> Tj ET") + obj(7, "<</ToUnicode 9 0 R>>") + cmap;
    std::string pdf = doc(obj(1, "<</Type/Pages/Kids[2 0 R]/Resources " + fonts + ">>") +
                          obj(2, "<</Type/Pages/Parent 1 0 R/Kids[3 0 R]>>") +
                          obj(3, "<</Type/Page/Parent 2 0 R/Contents 4 0 R>>") + rest);
    EXPECT_EQ(run(pdf).text, page_head(1) + "数据\n\n");
    pdf = doc(obj(1, "<</Type/Pages/Kids[3 0 R]/Resources 5 0 R>>") + obj(5, fonts) +
              obj(3, "<</Type/Page/Parent 1 0 R/Contents 4 0 R>>") + rest);
    EXPECT_EQ(run(pdf).text, page_head(1) + "数据\n\n");
    pdf = doc(obj(1, "<</Type/Pages/Parent 2 0 R/Kids[3 0 R]>>") + obj(2, "<</Type/Pages/Parent 1 0 R>>") +
              obj(3, "<</Type/Page/Parent 1 0 R/Contents 4 0 R>>") + rest);
    EXPECT_EQ(run(pdf).text, page_head(1) + "\x01\x02\n\n");
}

// Form XObjects are drawn where "Do" names them, moved by their /Matrix and
// with their own fonts; a form that draws itself stops at a fixed depth.
TEST(PdfExtract, FormXObjects) {
    const std::string cmap = stream_obj(9, "beginbfchar <01> <6570> <02> <636E> endbfchar");
    std::string pdf = doc(obj(3, "<</Type/Page/Resources<</XObject<</Fm1 5 0 R>>>>/Contents 4 0 R>>") +
                          stream_obj(4, "BT /F1 10 Tf (before) Tj ET /Fm1 Do BT /F1 10 Tf 0 -40 Td (after) Tj ET") +
                          stream_obj(5, "BT /F2 10 Tf <0102> Tj ET",
                                     "/Type/XObject/Subtype/Form/Matrix[1 0 0 1 0 -20]/Resources<</Font<</F2 7 0 R>>>>") +
                          obj(7, "<</ToUnicode 9 0 R>>") + cmap);
    EXPECT_EQ(run(pdf).text, page_head(1) + "before\n数据\nafter\n\n");

    pdf = doc(obj(3, "<</Type/Page/Resources 6 0 R/Contents 4 0 R>>") + obj(6, "<</XObject<</Me 5 0 R>>>>") +
              stream_obj(4, "/Me Do") +
              stream_obj(5, "BT /F1 10 Tf (x) Tj ET /Me Do /Me Do", "/Subtype/Form"));
    // Every copy lands on the first, so the text is read once.
    EXPECT_EQ(run(pdf).text, page_head(1) + "x\n\n");

    // The names of the XObjects in an object of their own, beside inline fonts.
    pdf = doc(obj(3, "<</Type/Page/Resources<</XObject 6 0 R/Font<</F1 7 0 R>>>>/Contents 4 0 R>>") +
              obj(6, "<</Fm1 5 0 R>>") + stream_obj(4, "/Fm1 Do") +
              stream_obj(5, "BT /F1 10 Tf (form) Tj ET", "/Subtype/Form") + obj(7, "<</Subtype/Type1>>"));
    EXPECT_EQ(run(pdf).text, page_head(1) + "form\n\n");
}

TEST(PdfExtract, WithoutPageObjectsEveryObjectIsTried) {
    // No /Type /Page anywhere: the /Pages node passes the prefix test.
    std::string pdf = doc(obj(1, "<</Type/Pages/Contents 4 0 R>>") + stream_obj(4, "(tree) Tj"));
    EXPECT_EQ(run(pdf).text, page_head(1) + "tree\n\n");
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
// with literal escapes such as (\r) for the code 13. "Week 1:" and the
// Chinese after it are in two fonts on one line.
TEST(PdfFixtures, LibreOfficeChinese) {
    ExtractResult r = from_pdf(fixture("chinese.pdf"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, page_head(1) + "数据结构与算法 课程大纲\nWeek 1: 线性表与链表\n\n" + page_head(2) +
                          "第二章 栈和队列\n\n");
}

// cairo: a Type0 font with Identity-H, so every code is two bytes, beside a
// simple font for the Latin text; each space is a "Tj" of its own and gives
// one space.
TEST(PdfFixtures, CairoCidFont) {
    ExtractResult r = from_pdf(fixture("cid.pdf"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, page_head(1) + "第三讲 排序算法\n快速排序与归并排序 Quick sort\n\n");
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

// The update redefines page 1; the page tree lists it once, with its last
// definition.
TEST(PdfFixtures, IncrementalUpdate) {
    ExtractResult r = from_pdf(fixture("incremental.pdf"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, page_head(1) + "数据结构与算法 课程大纲\nWeek 1: 线性表与链表\n\nRevised syllabus\n\n" +
                          page_head(2) + "第二章 栈和队列\n\n");
}

// LibreOffice: Chinese and Latin in two fonts, each piece placed where the
// last ended, are one line each, with the spaces of the source only.
TEST(PdfFixtures, LibreOfficeMixedFontsOneLine) {
    ExtractResult r = from_pdf(fixture("mixed.pdf"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, page_head(1) + "页面置换算法：OPT、FIFO、LRU、Clock\n工作集模型 Working Set 与 Belady 异常\n\n" +
                          page_head(2) + "FIRST 集与 FOLLOW 集\n\n");
}

// The pages hold no /Resources: their fonts and CMaps come from the root of
// the page tree.
TEST(PdfFixtures, InheritedResources) {
    ExtractResult r = from_pdf(fixture("inherited.pdf"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, from_pdf(fixture("chinese.pdf")).text);
}

// A page holding only an image, as a scanner makes: no text, and the note
// says why, through the dispatcher as the index calls it.
TEST(PdfFixtures, ScannedGivesTheNote) {
    ExtractResult r = extract_text(testkit::fixture("pdf/scanned.pdf"), "pdf", 1 << 20);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.note, kNoText);
    EXPECT_EQ(r.text, "");
}

TEST(PdfFixtures, Ghostscript) {
    ExtractResult r = from_pdf(fixture("ghostscript.pdf"));
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.text.find("Lecture 3: Sorting"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("Quick sort and merge sort"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find(page_head(2) + "Homework due Friday"), std::string::npos) << r.text;
}

// A page's /Rotate turns how it is shown, not the order its text reads in:
// Ghostscript's landscape page draws its text upward under /Rotate 90, and
// the pages qpdf turned read as they did upright.
TEST(PdfFixtures, RotatedPagesReadInOrder) {
    ExtractResult r = from_pdf(fixture("rotated.pdf"));
    ASSERT_TRUE(r.ok) << r.note;
    std::string upright = from_pdf(fixture("chinese.pdf")).text;
    upright.replace(upright.find(page_head(2)), page_head(2).size(), page_head(3));
    EXPECT_EQ(r.text, page_head(1) + "Timetable, autumn term\nMonday: operating systems\nTuesday: compilers\n\n" +
                          upright.replace(0, page_head(1).size(), page_head(2)));
}

// ReportLab: every stream is /Filter [/ASCII85Decode /FlateDecode].
TEST(PdfFixtures, ReportLabFilterChain) {
    ExtractResult r = from_pdf(fixture("reportlab.pdf"));
    ASSERT_TRUE(r.ok) << r.note;
    EXPECT_NE(r.text.find("Grade sheet: Data Structures, week 3"), std::string::npos) << r.text;
    // STSong-Light: UniGB-UCS2-H without a ToUnicode map.
    EXPECT_NE(r.text.find("Mean 平均分 81.3\n关于 2025 年 11 月 3 日考试的通知"), std::string::npos) << r.text;
}

// Writers with their own ways: wkhtmltopdf draws its bold heading twice
// (the copy in an empty /ActualText span) and maps its space glyph to a tab;
// libharu's GBK-EUC-H font has no ToUnicode map and sets Latin letters as
// half-width CIDs, which read as ASCII (pdftotext gives full-width forms).
TEST(PdfFixtures, WkhtmltopdfAndLibharu) {
    const std::string notice = "关于 2025 年 11 月 3 日考试的通知\n考试地点 Room 301，时间 09:05。\n";
    EXPECT_EQ(from_pdf(fixture("wkhtmltopdf.pdf")).text, page_head(1) + notice + "\n");
    EXPECT_EQ(from_pdf(fixture("libharu.pdf")).text, page_head(1) + notice + "Grade sheet: week 3\n\n");
    // Its table cells, drawn glyph by glyph less than a glyph apart, stay apart.
    EXPECT_EQ(from_pdf(fixture("wkhtmltopdf-table.pdf")).text,
              page_head(1) + "周次 内容 作业\n\n第一周 进程与线程 实验一\n\n");
}

// XeLaTeX with ctex: Identity-H CID fonts, the Fandol ones of Adobe-GB1
// without a ToUnicode map (read through the collection's CID table), the
// TrueType ones with one. Without any CJK font each Chinese character is the
// .notdef glyph, which its map names U+FFFF: nothing, not a character.
TEST(PdfFixtures, XelatexCtex) {
    const std::string text = page_head(1) +
                             "考试通知\n关于 2025 年 11 月 3 日考试的通知：期末考试在 Room 301 举行，\n"
                             "Quicksort 与 Mergesort 是重点。\n\n";
    EXPECT_EQ(from_pdf(fixture("xelatex.pdf")).text, text);
    EXPECT_EQ(from_pdf(fixture("xelatex-tounicode.pdf")).text, text);
    ExtractResult notdef = from_pdf(fixture("xelatex-notdef.pdf"));
    EXPECT_EQ(notdef.text.find("\xEF\xBF\xBF"), std::string::npos) << notdef.text;
    EXPECT_NE(notdef.text.find("Room 301"), std::string::npos) << notdef.text;
}

// groff: /Differences names the dashes and the symbols, a ToUnicode map only
// the ligatures.
TEST(PdfFixtures, GroffPartialToUnicode) {
    ExtractResult r = from_pdf(fixture("groff.pdf"));
    ASSERT_TRUE(r.ok) << r.note;
    EXPECT_NE(r.text.find("The unique identifiers — assigned once — satisfy x ≥ 3 and x ∈ S. Definitions flow "
                          "efficiently."),
              std::string::npos)
        << r.text;
}

// The file read by offset gives what the bytes in memory give, with windows
// small enough that headers, keywords and /Root fall across their seams, and
// when the file turns out shorter than its size said.
TEST(PdfFixtures, ReadByOffsetGivesTheSameResult) {
    std::vector<std::string> files;
    for (const char* name : {"chinese.pdf", "cid.pdf", "objstm.pdf", "encrypted.pdf", "incremental.pdf",
                             "inherited.pdf", "mixed.pdf", "scanned.pdf", "ghostscript.pdf"}) {
        std::vector<uint8_t> b = fixture(name);
        files.emplace_back(b.begin(), b.end());
    }
    files.push_back(doc(page_obj(3, 4) + "4  \n\r 0\t \n obj<</Length 12>>stream\nBT (x) Tj ET\nendstream endobj") +
                    "5 0 obj (no end)");
    testkit::TempDir dir;
    const std::wstring path = dir / "f.pdf";
    for (const std::string& file : files) {
        testkit::write(path, file);
        ExtractResult want = from_pdf(bytes(file));
        for (size_t window : {16, 17, 61, 4096}) {
            for (uint64_t extra : {0, 100}) {
                os::File f;
                PdfSource src;
                ASSERT_TRUE(f.open_read(path));
                ASSERT_TRUE(pdf_file_source(f, src));
                src.window = window;
                src.size += extra;
                ExtractResult got = from_pdf(src);
                EXPECT_EQ(got.ok, want.ok) << window;
                EXPECT_EQ(got.note, want.note) << window;
                EXPECT_EQ(got.text, want.text) << window;
            }
        }
    }
    EXPECT_TRUE(from_pdf(bytes(files.back())).ok);
}

}  // namespace
