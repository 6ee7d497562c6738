// The CCITT fax decoder on its own: hand-coded lines, a real Group 4 strip
// cut short, and the bounds checked before it allocates.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "scan/scan_util.h"
#include "text/ccitt.h"
#include "text/pdf_objects.h"

using namespace scantest;

namespace {

// The coded data of the fixture's one image, as the file holds it.
std::string strip_of(const std::string& fixture) {
    const std::string bytes = fixture_bytes(fixture);
    PdfDoc doc;
    doc.scan(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    std::string raw;
    for (const ObjRange& r : doc.objs)
        if (doc.body_view(r.num).find("/CCITTFaxDecode") != std::string_view::npos && doc.raw_stream(r.num, raw))
            break;
    return raw;
}

std::string decode(std::string_view in, const CcittParams& p) {
    std::string out;
    Work work;
    ccitt_decode(in, p, out, 1000000, work);
    return out;
}

}  // namespace

TEST(Ccitt, HandCodedLines) {
    // Eight pixels: 3 white, 2 black, 3 white.
    CcittParams p;
    p.columns = 8;
    p.rows = 1;
    // 1-D: white 3 "1000", black 2 "11", white 3 "1000".
    EXPECT_EQ(decode("\x8E\x00", p), "\xE7");
    p.black_is_1 = true;
    EXPECT_EQ(decode("\x8E\x00", p), "\x18");
    // The same after an end-of-line code and fill bits.
    p.black_is_1 = false;
    EXPECT_EQ(decode(std::string("\x00\x18\xE0", 3), p), "\xE7");
    // Group 4, two rows: horizontal "001" + runs, then V0 "1" to the end;
    // the second row follows the first with three V0 codes.
    p.k = -1;
    p.rows = 2;
    EXPECT_EQ(decode("\x31\xF8", p), "\xE7\xE7");
    // A third row the data does not reach stays white.
    p.rows = 3;
    std::string out;
    Work work;
    EXPECT_TRUE(ccitt_decode(std::string("\x31\xF8\x00\x80\x08", 5), p, out, 1000, work));  // then an end of block
    EXPECT_EQ(out, "\xE7\xE7\xFF");
}

TEST(Ccitt, DataCutShortKeepsTheRowsItReached) {
    const std::string strip = strip_of("scan/g4.pdf");
    ASSERT_GT(strip.size(), 1000u);
    CcittParams p;
    p.k = -1;
    p.columns = 595;
    p.rows = 314;
    const std::string full = decode(strip, p);
    ASSERT_EQ(full.size(), 75u * 314);
    std::string half;
    Work work;
    EXPECT_FALSE(ccitt_decode(std::string_view(strip).substr(0, strip.size() / 2), p, half, 1000000, work));
    ASSERT_EQ(half.size(), full.size());
    size_t same = 0;
    while (same < full.size() && half[same] == full[same]) ++same;
    EXPECT_GT(same, full.size() / 4);
    EXPECT_EQ(half.substr(half.size() - 75), std::string(75, '\xFF'));  // the last row: white
    // Garbage decodes nothing past its first bad code and ends.
    for (char fill : {'\x00', '\xFF', '\x55'}) EXPECT_EQ(decode(std::string(4096, fill), p).size(), full.size());
}

TEST(Ccitt, BoundsAndStop) {
    const std::string strip = strip_of("scan/g4.pdf");
    CcittParams p;
    p.k = -1;
    p.columns = 595;
    p.rows = 314;
    std::string out;
    // Rows × columns past the bound, or columns out of range: refused before allocating.
    for (auto [columns, rows, max] : {std::tuple{595, 314, 100000}, std::tuple{0, 10, 1000000},
                                      std::tuple{kMaxCcittColumns + 1, 1, 1 << 30}, std::tuple{595, 0, 1000000}}) {
        p.columns = columns;
        p.rows = rows;
        Work work;
        EXPECT_FALSE(ccitt_decode(strip, p, out, static_cast<uint64_t>(max), work));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(work.spent, 0u);
    }
    p.columns = 595;
    p.rows = 314;
    std::atomic<bool> stop{true};
    Work stopped(&stop);
    EXPECT_FALSE(ccitt_decode(strip, p, out, 1000000, stopped));
    EXPECT_LT(stopped.after_stop, 75u * 314 + 1);
}
