// The PDF reader within one budget: crafted files whose work once grew with
// the square of their size now grow in proportion, what one page may give is
// bounded by the room left, and a stop ends each stage at once.
#include <gtest/gtest.h>

#include <string>

#include "common/work_check.h"
#include "pdf_test_util.h"
#include "text/pdf.h"
#include "text/pdf_content.h"
#include "text/pdf_fonts.h"

using namespace pdftest;

namespace {

uint64_t pdf_work(const std::string& file) {
    Work work;
    from_pdf(bytes(file), work);
    return work.spent;
}

// A CID font whose /W holds one range over every code and n single codes
// after it; the page shows a code past all of them n times, which a lookup
// walking back over the ranges paid for n times over.
std::string nested_widths(uint64_t n) {
    std::string w = "0 65535 600";
    for (uint64_t i = 1; i <= n; ++i) w += " " + std::to_string(i) + " [500]";
    std::string shown;
    for (uint64_t i = 0; i < n; ++i) shown += "FFFF";
    return doc(obj(3, "<</Type/Page/Resources<</Font<</F1 7 0 R>>>>/Contents 4 0 R>>") +
               stream_obj(4, "BT /F1 10 Tf <" + shown + "> Tj ET") +
               obj(7, "<</Type/Font/Subtype/Type0/DescendantFonts[8 0 R]>>") + obj(8, "<</W [" + w + "]>>"));
}

// n XObjects in the resources and n names drawn that none of them is.
std::string many_unknown_names(uint64_t n) {
    std::string names, content;
    for (uint64_t i = 0; i < n; ++i) {
        names += "/X" + std::to_string(i) + " 5 0 R";
        content += "/Y" + std::to_string(i) + " Do\n";
    }
    return doc(obj(3, "<</Type/Page/Resources<</XObject<<" + names + ">>>>/Contents 4 0 R>>") +
               stream_obj(4, content) + obj(5, "<</Subtype/Image>>"));
}

// n fonts naming one ToUnicode map of n codes, each font shown once.
std::string shared_tounicode(uint64_t n) {
    std::string map = "beginbfchar";
    for (uint64_t i = 0; i < n; ++i) map += " <" + std::string(i % 2 ? "41" : "42") + "> <4E00>";
    map += " endbfchar";
    std::string fonts, content = "BT ";
    for (uint64_t i = 0; i < n; ++i) {
        const std::string num = std::to_string(100 + i);
        fonts += "/F" + std::to_string(i) + " " + num + " 0 R";
        content += "/F" + std::to_string(i) + " 10 Tf (A) Tj ";
    }
    std::string objs;
    for (uint64_t i = 0; i < n; ++i) objs += obj(int(100 + i), "<</Type/Font/ToUnicode 9 0 R>>");
    return doc(obj(3, "<</Type/Page/Resources<</Font<<" + fonts + ">>>>/Contents 4 0 R>>") +
               stream_obj(4, content + "ET") + stream_obj(9, zlib(map), "/Filter/FlateDecode") + objs);
}

// n pages, each one line of text.
std::string many_pages(uint64_t n) {
    std::string kids, objs;
    for (uint64_t i = 0; i < n; ++i) {
        const int page = int(10 + 2 * i);
        kids += std::to_string(page) + " 0 R ";
        objs += obj(page, "<</Type/Page/Parent 2 0 R/Contents " + std::to_string(page + 1) + " 0 R>>") +
                stream_obj(page + 1, "BT (page " + std::to_string(i) + ") Tj ET");
    }
    return doc(obj(1, "<</Type/Catalog/Pages 2 0 R>>") + obj(2, "<</Type/Pages/Kids[" + kids + "]>>") + objs);
}

}  // namespace

TEST(PdfBounds, WorkGrowsInProportionToTheFile) {
    struct Case {
        const char* what;
        std::string (*make)(uint64_t);
        uint64_t n;
    };
    for (const Case& c : {Case{"widths nested under one range", nested_widths, 2000},
                          Case{"names drawn that the resources lack", many_unknown_names, 1000},
                          Case{"one ToUnicode map named by every font", shared_tounicode, 500},
                          Case{"pages", many_pages, 500}}) {
        SCOPED_TRACE(c.what);
        testkit::expect_linear_work([&](uint64_t n) { return pdf_work(c.make(n)); }, c.n);
    }
}

// A form that draws itself ten times at every level would be walked 10^8
// times; the page's form walking is bounded instead.
TEST(PdfBounds, AFormDrawingItselfIsBounded) {
    std::string content;
    for (int i = 0; i < 10; ++i) content += "/Me Do ";
    const std::string file =
        doc(obj(3, "<</Type/Page/Resources 6 0 R/Contents 4 0 R>>") + obj(6, "<</XObject<</Me 5 0 R>>>>") +
            stream_obj(4, "/Me Do") + stream_obj(5, "BT (x) Tj ET " + content, "/Subtype/Form"));
    Work work;
    ExtractResult r = from_pdf(bytes(file), work);
    EXPECT_TRUE(r.ok);
    EXPECT_LT(work.spent, uint64_t(64) << 20);
}

// Text given by one page stays within the room left, whether it comes as
// ligatures of many characters per code, as runs that never end their line,
// or as one huge TJ array.
TEST(PdfBounds, OnePageGivesNoMoreThanTheRoomLeft) {
    std::string dest, codes;
    for (int i = 0; i < 32; ++i) dest += "0066";
    for (int i = 0; i < 1000000; ++i) codes += "01";
    PdfFont lig;
    lig.cmap = parse_cmap("beginbfchar <01> <" + dest + "> endbfchar");
    PdfFont plain;
    const FontTable fonts{{"L", &lig}, {"P", &plain}};
    const size_t room = 10000;
    std::string runs = "BT /P 10 Tf ", array = "BT /P 10 Tf [";
    for (int i = 0; i < 200000; ++i) {
        runs += "(abcdefgh) Tj ";
        array += "(abcdefgh) -10 ";
    }
    struct Case {
        const char* what;
        std::string content;
    };
    for (const Case& c : {Case{"ligatures", "BT /L 10 Tf <" + codes + "> Tj ET"},
                          Case{"one line of runs", runs + "ET"}, Case{"one TJ array", array + "] TJ ET"}}) {
        std::string out;
        Work work;
        content_lines(c.content, fonts, out, room, nullptr, &work);
        EXPECT_GT(out.size(), room / 8) << c.what;
        EXPECT_LT(out.size(), room + 64 * 1024) << c.what;
    }
}

TEST(PdfBounds, AStopEndsEveryStage) {
    std::string content = "BT ";
    for (int i = 0; i < 300000; ++i) content += "(abcdefgh) Tj 0 -12 Td ";
    struct Case {
        const char* what;
        std::string file;
    };
    for (const Case& c : {Case{"the content of one page", doc(obj(3, "<</Type/Page/Contents 4 0 R>>") +
                                                                stream_obj(4, zlib(content + "ET"), "/Filter/FlateDecode"))},
                          Case{"the page walk", many_pages(40000)}}) {
        SCOPED_TRACE(c.what);
        testkit::expect_stop_lands([&](Work& w) { from_pdf(bytes(c.file), w); });
    }
}
