// Page images of scanned documents: real files from real tools compared
// with the rendering they were made from, and small hand-made PDFs for the
// codings and bounds no tool at hand writes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "pdf/pdf_test_util.h"
#include "scan/scan_util.h"
#include "text/image.h"

using namespace scantest;

namespace {

// One fixture, the picture it was made from, the largest mean per-pixel gray difference allowed,
// and the resolution the page image must report.
struct Case {
    const char* file;
    const char* reference;
    double max_difference;  // mean per pixel; 0 for lossless codings
    double dpi_x, dpi_y;
};

// Each fixture must give exactly one page, numbered 1, with no note and the reference's size. It
// then matches pixel for pixel when max_difference is 0, or by mean difference otherwise, with
// each dpi within 0.5.
void check(const Case& c) {
    SCOPED_TRACE(c.file);
    const ScanImages r = scan(fixture_bytes(std::string("scan/") + c.file));
    ASSERT_EQ(r.pages.size(), 1u) << r.note;
    const PageImage& p = r.pages[0];
    EXPECT_EQ(p.page, 1);
    EXPECT_EQ(p.note, "");
    const GrayImage ref = picture(std::string("scan/") + c.reference);
    ASSERT_EQ(p.image.width, ref.width);
    ASSERT_EQ(p.image.height, ref.height);
    // On an exact mismatch the mean difference is printed, to show how far apart the two images
    // are.
    if (c.max_difference == 0)
        EXPECT_TRUE(p.image.pixels == ref.pixels) << mean_difference(p.image, ref);
    else
        EXPECT_LT(mean_difference(p.image, ref), c.max_difference);
    EXPECT_NEAR(p.image.dpi_x, c.dpi_x, 0.5);
    EXPECT_NEAR(p.image.dpi_y, c.dpi_y, 0.5);
}

// A one-page document drawing image 5 (and image 6 when given) by `content`.
std::string image_doc(const std::string& dict, const std::string& data, const std::string& content,
                      const std::string& second = "") {
    using namespace pdftest;
    // Object 1 is the catalog, 2 the page tree, 3 the page, 4 its content stream and 5 the image.
    // The page's resources always name Im0 as object 5 and Im1 as object 6, whether or not image 6
    // is written.
    std::string objs = obj(1, "<</Type/Catalog/Pages 2 0 R>>") + obj(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>") +
                       obj(3, "<</Type/Page/Parent 2 0 R/Resources<</XObject<</Im0 5 0 R/Im1 6 0 R>>>>/Contents 4 0 R>>") +
                       stream_obj(4, content) + stream_obj(5, data, "/Type/XObject/Subtype/Image" + dict);
    // Image 6's data is 100 zero bytes, the exact size of the 10 × 10, 8-bit stamp that the
    // largest-image test passes.
    if (!second.empty()) objs += stream_obj(6, std::string(100, '\0'), "/Type/XObject/Subtype/Image" + second);
    return doc(objs);
}

// Draws Im0 over 144 × 72 points, that is 2 × 1 inches, so an 8 × 1 image comes out at 4 dpi
// across and 1 dpi down.
const char* kDraw = "q 144 0 0 72 0 0 cm /Im0 Do Q";

}  // namespace

// Every lossless fixture here was made at 100 dpi and must equal its reference exactly.
TEST(ScanImages, LosslessCodingsEqualTheReference) {
    for (const Case& c : {
             Case{"g4.pdf", "page_bw.png", 0, 100, 100},       // CCITT G4 from tiff2pdf
             Case{"g3_1d.pdf", "page_bw.png", 0, 100, 100},    // G3 1-D, /BlackIs1
             Case{"g3_2d.pdf", "page_bw.png", 0, 100, 100},    // G3 2-D
             Case{"g3_fill.pdf", "page_bw.png", 0, 100, 100},  // G3 2-D, /EncodedByteAlign
             Case{"bw.pdf", "page_bw.png", 0, 100, 100},       // Flate with PNG predictor, 1 bit
             Case{"gray.pdf", "page.png", 0, 100, 100},        // the same at 8 bits
             Case{"rgb.pdf", "page.png", 0, 100, 100},         // RGB
             Case{"page.png", "page.png", 0, 100, 100},        // a picture on its own, pHYs
         })
        check(c);
}

// Lossy codings may differ from the reference by up to 3 gray levels per pixel on average.
TEST(ScanImages, LossyCodingsStayCloseToTheReference) {
    for (const Case& c : {
             Case{"indexed.pdf", "page.png", 3, 100, 100},  // 16-gray palette, /Indexed
             Case{"jpeg.pdf", "page.png", 3, 100, 100},     // img2pdf's DCTDecode
             Case{"tiff_jpeg.pdf", "page.png", 3, 150, 150},  // tiff2pdf's, at 150 dpi
             Case{"page.jpg", "page.png", 3, 100, 100},     // a JPEG on its own, JFIF density
         })
        check(c);
}

// A document that has text gives no page images, only a note saying why.
TEST(ScanImages, OnlyPagesOfImagesWithoutTextAreRead) {
    const ScanImages text = scan(fixture_bytes("pdf/chinese.pdf"));
    EXPECT_TRUE(text.pages.empty());
    EXPECT_FALSE(text.note.empty());

    // Ghostscript's page: an 8 × 4 inline image, Flate with a predictor,
    // drawn 200 × 100 points from its bottom row up.
    const ScanImages gs = scan(fixture_bytes("pdf/scanned.pdf"));
    ASSERT_EQ(gs.pages.size(), 1u);
    EXPECT_EQ(gs.pages[0].image.width, 8);
    EXPECT_EQ(gs.pages[0].image.height, 4);
    // 8 pixels across 200 points (200/72 ≈ 2.78 inches) gives about 2.88 dpi.
    EXPECT_NEAR(gs.pages[0].image.dpi_x, 2.88, 0.01);

    // An image drawn beside a line of text: the page has text.
    const std::string mixed = image_doc("/Width 8/Height 1/ColorSpace/DeviceGray/BitsPerComponent 8",
                                        std::string(8, '\0'), "BT /F1 12 Tf (Hi) Tj ET " + std::string(kDraw));
    // The image alone would be read, as the sample tests show, so the empty result comes from the
    // text drawn beside it.
    EXPECT_TRUE(scan(mixed).pages.empty());

    EXPECT_EQ(scan("plain words").note, "不是 PDF、JPEG 或 PNG 文件");
}

TEST(ScanImages, SampleFormatsBecomeGray) {
    struct Sample {
        const char* name;
        std::string dict, data;
        std::vector<uint8_t> gray;
    };
    // 0xA5 is bits 10100101, and a 1 bit reads as white unless /Decode [1 0] inverts it. Nibbles
    // 0,F,8,4 scale by 17 to 0,255,136,68. At 16 bits only the high byte counts, so 0xFFFF gives
    // 255 and 0x8000 gives 128. In the palette case the bits 0101… pick red, which becomes 76, and
    // green, which becomes 149. In CMYK a full K makes the first pixel black, and all-zero inks
    // give white.
    const std::vector<Sample> cases = {
        {"1 bit", "/ColorSpace/DeviceGray/BitsPerComponent 1", "\xA5", {255, 0, 255, 0, 0, 255, 0, 255}},
        {"1 bit /Decode [1 0]", "/ColorSpace/DeviceGray/BitsPerComponent 1/Decode[1 0]", "\xA5",
         {0, 255, 0, 255, 255, 0, 255, 0}},
        {"mask", "/ImageMask true", "\xA5", {255, 0, 255, 0, 0, 255, 0, 255}},
        {"mask /Decode [1 0]", "/ImageMask true/Decode[1 0]", "\xA5", {0, 255, 0, 255, 255, 0, 255, 0}},
        {"4 bits", "/ColorSpace/DeviceGray/BitsPerComponent 4", std::string("\x0F\x84\x00\xF0", 4),
         {0, 255, 136, 68, 0, 0, 255, 0}},
        {"16 bits", "/ColorSpace/DeviceGray/BitsPerComponent 16", std::string("\xFF\xFF\x80\x00\x00\x10", 6) +
         std::string(10, '\0'), {255, 128, 0, 0, 0, 0, 0, 0}},
        {"indexed", "/ColorSpace[/Indexed/DeviceRGB 1<FF0000 00FF00>]/BitsPerComponent 1", "\x55",
         {76, 149, 76, 149, 76, 149, 76, 149}},
        {"CMYK", "/ColorSpace/DeviceCMYK/BitsPerComponent 8",
         std::string("\x00\x00\x00\xFF", 4) + std::string(28, '\0'),
         {0, 255, 255, 255, 255, 255, 255, 255}},
    };
    for (const Sample& s : cases) {
        SCOPED_TRACE(s.name);
        const ScanImages r = scan(image_doc("/Width 8/Height 1" + s.dict, s.data, kDraw));
        ASSERT_EQ(r.pages.size(), 1u) << r.note;
        EXPECT_EQ(r.pages[0].note, "");
        EXPECT_EQ(r.pages[0].image.pixels, s.gray);
    }
}

// A coding the reader does not decode still yields its page, with no pixels and a note naming the
// coding.
TEST(ScanImages, UnreadCodingsAreNamedOnTheirPage) {
    for (const auto& [filter, words] : {std::pair<const char*, const char*>{"JBIG2Decode", "JBIG2"},
                                        {"JPXDecode", "JPEG 2000"}}) {
        const ScanImages r = scan(image_doc(std::string("/Width 8/Height 8/BitsPerComponent 1/Filter/") + filter,
                                            "\x97\x4A\x42\x32", kDraw));
        ASSERT_EQ(r.pages.size(), 1u);
        EXPECT_TRUE(r.pages[0].image.pixels.empty());
        EXPECT_NE(r.pages[0].note.find(words), std::string::npos) << r.pages[0].note;
    }
}

// The 200 × 100 image is drawn across 144 points (2 inches), giving 100 dpi. Down, it covers 36
// points (0.5 inch), giving 200 dpi. The 10 × 10 stamp drawn first is passed over.
TEST(ScanImages, TheLargestImageIsTakenAtTheSizeItIsDrawn) {
    // A 200 × 100 image drawn 144 × 36 points (100 dpi across, 200 down)
    // after a 10 × 10 stamp.
    const std::string doc = image_doc("/Width 200/Height 100/ColorSpace/DeviceGray/BitsPerComponent 8",
                                      std::string(20000, '\x40'),
                                      "q 10 0 0 10 0 0 cm /Im1 Do Q q 144 0 0 36 0 0 cm /Im0 Do Q",
                                      "/Width 10/Height 10/ColorSpace/DeviceGray/BitsPerComponent 8");
    const ScanImages r = scan(doc);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].image.width, 200);
    // 0x40 is the large image's fill; the stamp's data is all zero.
    EXPECT_EQ(r.pages[0].image.pixels[0], 0x40);
    EXPECT_NEAR(r.pages[0].image.dpi_x, 100, 0.01);
    EXPECT_NEAR(r.pages[0].image.dpi_y, 200, 0.01);
}

// Cases: a width past the limit, 400 million pixels, the same area as CCITT, a negative width, and
// 3 bits per component. Each is refused with a note, and spending under 100000 units of work shows
// nothing was decoded.
TEST(ScanImages, SizesAreCheckedBeforeAnythingIsDecoded) {
    for (const char* dict : {"/Width 100000/Height 10/ColorSpace/DeviceGray",
                             "/Width 20000/Height 20000/ColorSpace/DeviceGray",
                             "/Width 20000/Height 20000/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns 20000>>",
                             "/Width -5/Height 10/ColorSpace/DeviceGray", "/Width 10/Height 10/BitsPerComponent 3"}) {
        SCOPED_TRACE(dict);
        Work work;
        const ScanImages r = scan_images(image_doc(dict, std::string(64, '\0'), kDraw), work);
        ASSERT_EQ(r.pages.size(), 1u);
        EXPECT_TRUE(r.pages[0].image.pixels.empty());
        EXPECT_FALSE(r.pages[0].note.empty());
        EXPECT_LT(work.spent, 100000u);
    }
    // A JPEG whose header claims 65,000 × 65,000 pixels.
    std::string jpeg = fixture_bytes("scan/page.jpg");
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // After the SOF0 marker come two length bytes and one precision byte, so offset 5 holds the
    // two-byte height and then the two-byte width.
    jpeg.replace(sof + 5, 4, "\xFD\xE8\xFD\xE8");
    Work work;
    const ScanImages r = scan_images(jpeg, work);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].note, "图像尺寸无效或过大");
    EXPECT_LT(work.spent, 100000u);
}

// A stop already raised before reading begins yields no pages and only a little work after the
// stop.
TEST(ScanImages, AStopEndsTheReading) {
    const std::string doc = fixture_bytes("scan/g4.pdf");
    std::atomic<bool> stop{true};
    Work stopped(&stop);
    EXPECT_TRUE(scan_images(doc, stopped).pages.empty());
    EXPECT_LT(stopped.after_stop, 100000u);

    // A budget that runs out inside the page's decoding ends it the same way.
    Work small(nullptr, 20000);
    const ScanImages r = scan_images(doc, small);
    // The page may be dropped or kept empty. Either way the budget must report that it ran out.
    EXPECT_TRUE(r.pages.empty() || r.pages[0].image.pixels.empty());
    EXPECT_TRUE(small.exhausted());
}

// The inline image's 4 bytes include the letters "Tj". They must come back as pixels and must not
// end the image or count as text.
TEST(ScanImages, InlineImagesAndTheirOrientation) {
    // Inline data that reads like a text operator is data, not text.
    const std::string inline_doc =
        image_doc("/Width 1/Height 1", "", "q 72 0 0 72 0 0 cm BI /W 4 /H 1 /CS /G /BPC 8 ID \x01Tj\xFE EI Q");
    ScanImages r = scan(inline_doc);
    ASSERT_EQ(r.pages.size(), 1u) << r.note;
    EXPECT_EQ(r.pages[0].image.pixels, (std::vector<uint8_t>{1, 'T', 'j', 0xFE}));

    // A 2 × 2 image drawn mirrored, upside down, and both.
    const std::string dict = "/Width 2/Height 2/ColorSpace/DeviceGray/BitsPerComponent 8";
    const std::string data = "\x10\x20\x30\x40";
    // A negative x scale mirrors the image, and the 72-point shift keeps it on the page; a
    // negative y scale turns it upside down. Expected pixels run row by row from the top, so
    // mirroring swaps each row's pair and turning swaps the rows.
    for (const auto& [cm, pixels] : {
             std::pair<const char*, std::vector<uint8_t>>{"72 0 0 72 0 0", {0x10, 0x20, 0x30, 0x40}},
             {"-72 0 0 72 72 0", {0x20, 0x10, 0x40, 0x30}},
             {"72 0 0 -72 0 72", {0x30, 0x40, 0x10, 0x20}},
             {"-72 0 0 -72 72 72", {0x40, 0x30, 0x20, 0x10}},
         }) {
        r = scan(image_doc(dict, data, std::string("q ") + cm + " cm /Im0 Do Q"));
        ASSERT_EQ(r.pages.size(), 1u);
        EXPECT_EQ(r.pages[0].image.pixels, pixels) << cm;
    }
}

TEST(ScanImages, AJpegWithAnOverfullHuffmanTableIsRefused) {
    // Found by the fuzzer: counts adding up to more than 256 codes made
    // stb_image write past its table.
    std::string jpeg = fixture_bytes("scan/page.jpg");
    const size_t dht = jpeg.find("\xFF\xC4");
    ASSERT_NE(dht, std::string::npos);
    // After the DHT marker come two length bytes and one class/id byte, so offset 5 starts the 16
    // code counts. Setting the last two counts to 255 makes the total exceed 256.
    jpeg[dht + 5 + 14] = '\xFF';
    jpeg[dht + 5 + 15] = '\xFF';
    const ScanImages r = scan(jpeg);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].note, "图像无法解码");
    // The unaltered file decodes with an empty note, so the refusal comes from the two bytes
    // changed above.
    EXPECT_TRUE(scan(fixture_bytes("scan/page.jpg")).pages[0].note.empty());
}
