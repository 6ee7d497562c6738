// The dispatch, the compound-file reader and the BIFF8 record parser, over
// generated fixtures (see tests/fixtures/sheet/make.py) and records laid out
// in the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "common/testkit.h"
#include "common/work_check.h"
#include "core/bytes.h"
#include "core/utf.h"
#include "sheet_testkit.h"

using namespace sheettest;

namespace {

// The outcome of one read: whether it succeeded, its error text and the sheets it left behind.
struct ReadResult {
    bool ok = false;
    std::string err;
    std::vector<xls::Sheet> sheets;
};

// Writes the bytes to a temporary file under the given name, so that both the name and the content
// reach read_workbook. The vector is seeded with a sheet named "untouched", which lets the failure
// tests check that a failed read leaves the caller's sheets as they were.
ReadResult read_bytes(const std::vector<uint8_t>& data, const std::string& name = "book.xls") {
    testkit::TempDir dir;
    testkit::write(dir / name, std::string(data.begin(), data.end()));
    ReadResult r;
    r.sheets.push_back(xls::Sheet{L"untouched", {}});
    r.ok = xls::read_workbook(dir / name, r.sheets, r.err);
    return r;
}

// Feeds a bare BIFF record stream to parse_biff, skipping the file and compound-file layers.
// Unlike read_bytes, the sheets start empty.
ReadResult parse(const std::string& stream) {
    ReadResult r;
    r.ok = xls::parse_biff(bytes(stream), r.sheets, r.err);
    return r;
}

// Offset of the directory entry whose name is the given ASCII text.
size_t dir_entry_offset(const std::vector<uint8_t>& d, const std::string& name) {
    // The name is encoded as UTF-16LE with its two-byte terminating NUL, matching how directory
    // entries store names. If nothing matches, the result is d.size(), so callers must bound-check
    // it.
    std::string utf16;
    for (char c : name) utf16 += std::string{c, '\0'};
    utf16 += std::string(2, '\0');
    auto it = std::search(d.begin(), d.end(), utf16.begin(), utf16.end());
    return size_t(it - d.begin());
}

}  // namespace

// The error follows the leading bytes, not the extension. A zip signature under .xls gets the xlsx
// error. The compound-file magic plus 503 zero bytes is 511 bytes, one short of a 512-byte header,
// so it is "too small".
TEST(XlsDispatch, ContentDecidesNotTheExtension) {
    const std::string cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    struct Case {
        std::string name, data, err;
    } cases[] = {
        {"seven.xls", "PK\x03\x04xyz", "无法解析 xlsx（zip 结构损坏）"},
        {"seven.xlsx", "ABCDEFG", "不是 Excel 文件（.xls / .xlsx）"},
        {"empty.xls", "", "不是 Excel 文件（.xls / .xlsx）"},
        {"short.xls", cfb + std::string(503, '\0'), "文件过小，不是有效的 .xls"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = read_bytes(bytes(c.data), c.name);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.err, c.err);
        ASSERT_EQ(r.sheets.size(), 1u);
        EXPECT_EQ(r.sheets[0].name, L"untouched");
    }

    testkit::TempDir dir;
    std::vector<xls::Sheet> sheets;
    std::string err;
    EXPECT_FALSE(xls::read_workbook(dir / "missing.xls", sheets, err));
    EXPECT_EQ(err, "无法读取文件");

    // A real .xls named .xlsx still reads, because the content decides.
    ReadResult renamed = read_bytes(testkit::read_fixture("sheet/records.xls"), "records.xlsx");
    EXPECT_TRUE(renamed.ok) << renamed.err;
}

// Offsets are compound-file header fields: 0x1E is the sector shift, 0x20 the mini sector shift
// and 0x4C the first DIFAT slot in the header. Shifts of 6 or 21 (64-byte or 2 MiB sectors) are
// refused, as are mini shifts of 1 or 21.
TEST(XlsCompound, DamagedHeaderFailsAndLeavesSheets) {
    const auto base = testkit::read_fixture("sheet/ministream.xls");
    struct Case {
        size_t at;
        uint32_t value;
        int width;
        std::string err;
    } cases[] = {
        {0x1E, 6, 2, "扇区大小异常"},
        {0x1E, 21, 2, "扇区大小异常"},
        {0x20, 1, 2, "扇区大小异常"},
        {0x20, 21, 2, "扇区大小异常"},
        {0x4C, 0xFFFFFFFF, 4, "FAT 解析失败"},    // no DIFAT entry
        {0x4C, 0x00100000, 4, "FAT 解析失败"},    // the only FAT sector lies beyond the file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        auto d = base;
        // Overwrites width bytes at the field, little-endian.
        for (int i = 0; i < c.width; ++i) d[c.at + i] = uint8_t(c.value >> (8 * i));
        ReadResult r = read_bytes(d);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.err, c.err);
        ASSERT_EQ(r.sheets.size(), 1u);
        EXPECT_EQ(r.sheets[0].name, L"untouched");
    }
}

// Fixtures name the stream "BOOK" or "workbook"; both are found. A file holding only a storage
// with that name has no stream to read.
TEST(XlsCompound, StreamNameIgnoresAsciiCaseAndStorages) {
    for (const char* name : {"sheet/book_upper.xls", "sheet/workbook_lower.xls"}) {
        ReadResult r = read_bytes(testkit::read_fixture(name));
        ASSERT_TRUE(r.ok) << name << ": " << r.err;
        EXPECT_EQ(cell(r.sheets[0], 0, 0), "ok");
    }
    ReadResult r = read_bytes(testkit::read_fixture("sheet/storage_only.xls"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, "在 .xls 中找不到 Workbook 流");
}

TEST(XlsCompound, LoopingChainsYieldEachSectorOnce) {
    ReadResult fat = read_bytes(testkit::read_fixture("sheet/fat_loop.xls"));
    ASSERT_TRUE(fat.ok) << fat.err;
    EXPECT_EQ(cell(fat.sheets[0], 0, 0), "ok");
    EXPECT_EQ(cell(fat.sheets[0], 0, 1), "1");

    // A looping mini chain under a cutoff and a size near 4 GiB must not
    // repeat its sectors until that size is reached.
    auto d = testkit::read_fixture("sheet/minifat_loop.xls");
    // 0x38 is the mini stream cutoff. Raising it to 0xFFFFFFFF puts every stream under the cutoff,
    // so Workbook is read through the looping mini chain.
    wr32(&d[0x38], 0xFFFFFFFF);
    size_t entry = dir_entry_offset(d, "Workbook");
    // The whole 128-byte entry must lie inside the file. This also catches a name that was not
    // found.
    ASSERT_LT(entry + 128, d.size());
    // 0x78 in a directory entry is the stream size. 0xFFFFFFF0 claims nearly 4 GiB, far beyond
    // what the chain holds.
    wr32(&d[entry + 0x78], 0xFFFFFFF0);
    ReadResult mini = read_bytes(d);
    ASSERT_TRUE(mini.ok) << mini.err;
    EXPECT_EQ(cell(mini.sheets[0], 0, 0), "ok");
    EXPECT_EQ(mini.sheets[0].rows.size(), 1u);
}

// Needs FAT sectors listed past the 109 header DIFAT slots. Each cell holds row*100+col+0.5, e.g.
// row 2 col 3 gives "203.5".
TEST(XlsCompound, FatSectorListedBeyondTheHeader) {
    ReadResult r = read_bytes(testkit::read_fixture("sheet/difat.xls"));
    ASSERT_TRUE(r.ok) << r.err;
    ASSERT_EQ(r.sheets.size(), 1u);
    const auto& s = r.sheets[0];
    ASSERT_EQ(s.rows.size(), 64u);
    ASSERT_EQ(s.rows[0].size(), 60u);
    for (int row = 0; row < 64; ++row) {
        for (int col = 0; col < 60; ++col) {
            char want[32];
            std::snprintf(want, sizeof want, "%d.5", row * 100 + col);
            ASSERT_EQ(cell(s, row, col), want) << row << "," << col;
        }
    }
}

// Pins the text of doubles. For example, 123456.789 shows as "123457" while 999999999999999 keeps
// all fifteen digits, and 1e15 switches to exponent form.
TEST(Biff, NumberText) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {42.0, "42"}, {1e15, "1e+15"}, {-0.5, "-0.5"}, {3.5, "3.5"}, {1e20, "1e+20"},
        {999999999999999.0, "999999999999999"}, {123456.789, "123457"}, {0.1 + 0.2, "0.3"},
        {-3.0, "-3"}, {1e-7, "1e-07"}, {45537.0, "45537"},
    };
    for (const auto& c : cases) EXPECT_EQ(u8(xls::num_to_w(c.v)), c.text) << c.v;
}

// RK: bit 0 divides by 100. Bit 1 marks a 30-bit signed integer in the upper bits; otherwise the
// upper 32 bits are those of a double with zero low bits. So (1234<<2)|3 is 1234/100 = 12.34.
TEST(Biff, RkValues) {
    auto upper = [](double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return uint32_t(bits >> 32);
    };
    struct Case {
        uint32_t rk;
        const char* text;
    } cases[] = {
        {(1234u << 2) | 3, "12.34"},       // integer, hundredths
        {(42u << 2) | 2, "42"},
        {(uint32_t(-3) << 2) | 2, "-3"},   // arithmetic shift keeps the sign
        {upper(2.5), "2.5"},
        {upper(1234.0) | 1, "12.34"},      // double, hundredths
    };
    std::string stream;
    // Each case gets its own column of row 0, so a failure names its index.
    for (size_t i = 0; i < std::size(cases); ++i) stream += rk(0, uint32_t(i), cases[i].rk);
    ReadResult r = parse(stream);
    ASSERT_TRUE(r.ok) << r.err;
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cell(r.sheets[0], 0, i), cases[i].text) << i;
}

// Row 1 holds no cell yet is two columns wide: the grid is padded to the widest column used.
TEST(Biff, WithoutBoundSheetEveryCellIsInSheet1) {
    ReadResult r = parse(label(0, 0, "a") + number(2, 1, 7));
    ASSERT_TRUE(r.ok) << r.err;
    ASSERT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(r.sheets[0].name, L"Sheet1");
    ASSERT_EQ(r.sheets[0].rows.size(), 3u);
    EXPECT_EQ(r.sheets[0].rows[1].size(), 2u);
    EXPECT_EQ(cell(r.sheets[0], 2, 1), "7");
}

TEST(Biff, SheetsInStreamOrderAndEmptyOnesKept) {
    ReadResult order = read_bytes(testkit::read_fixture("sheet/sheet_order.xls"));
    ASSERT_TRUE(order.ok) << order.err;
    ASSERT_EQ(order.sheets.size(), 2u);
    EXPECT_EQ(order.sheets[0].name, L"A");
    EXPECT_EQ(cell(order.sheets[0], 0, 0), "a");
    EXPECT_EQ(order.sheets[1].name, L"B");
    EXPECT_EQ(cell(order.sheets[1], 1, 1), "b");

    testkit::TempDir dir;
    auto data = testkit::read_fixture("sheet/empty_first.xls");
    testkit::write(dir / "e.xls", std::string(data.begin(), data.end()));
    xls::Sheet first;
    std::string err;
    // The first sheet is returned even when empty. The second sheet's cell is read below through
    // read_workbook.
    ASSERT_TRUE(xls::read_first_sheet(dir / "e.xls", first, err)) << err;
    EXPECT_EQ(u8(first.name), "空");
    EXPECT_TRUE(first.rows.empty());

    ReadResult both = read_bytes(data);
    ASSERT_EQ(both.sheets.size(), 2u);
    EXPECT_EQ(cell(both.sheets[1], 2, 1), "有");
}

TEST(Biff, CellRecords) {
    // FORMULA records: bytes 6–7 of 0xFFFF mark a non-numeric result. A first result byte of 0
    // means a string given by the next STRING record (0x0207); 1 means a boolean. Otherwise the 8
    // bytes are the double itself.
    const std::string formula_str = rec(0x0006, rc(3, 0) + std::string(6, '\0') + "\xFF\xFF" + std::string(8, '\0'));
    const std::string formula_bool = rec(0x0006, rc(3, 1) + std::string("\x01\x00\x01\x00\x00\x00\xFF\xFF", 8) + std::string(8, '\0'));
    const std::string formula_num = rec(0x0006, rc(3, 2) + f64(0.25) + std::string(8, '\0'));
    const std::string stream =
        rec(0x0207, ustr("orphan")) +                    // no formula waits for it
        number(0, 0, 1) + number(0, 0, 2) +               // the later record wins
        labelsst(1, 3, 7) +                               // no shared strings at all
        number(4096, 0, 1) + number(0, 512, 1) +          // beyond the grid's limits
        number(2, 511, 5) +
        formula_str + rec(0x0207, ustr("text")) + formula_bool + formula_num +
        rec(0x00BD, le16(4) + le16(5) + le16(0) + le32((9u << 2) | 2) + le16(0) + le16(4)) +  // last < first
        rec(0x00BD, le16(4) + le16(1) + le16(0) + le32((8u << 2) | 2) + le16(0) + le16(2)) +  // second entry cut
        label(5, 0, "cut").substr(0, 4 + 6 + 3 + 2);      // record cut by the end of the stream
    ReadResult r = parse(stream);
    ASSERT_TRUE(r.ok) << r.err;
    const auto& s = r.sheets[0];
    // The cells at row 4096 and column 512 are dropped, so the grid stops at 4096 rows by 512
    // columns. Here rows 0–5 are used and column 511 sets the width.
    ASSERT_EQ(s.rows.size(), 6u);
    ASSERT_EQ(s.rows[0].size(), 512u);
    EXPECT_EQ(cell(s, 0, 0), "2");
    EXPECT_EQ(cell(s, 1, 3), "");
    EXPECT_EQ(cell(s, 2, 511), "5");
    EXPECT_EQ(cell(s, 3, 0), "text");
    EXPECT_EQ(cell(s, 3, 1), "");
    EXPECT_EQ(cell(s, 3, 2), "0.25");
    // The first MULRK runs from column 5 to last column 4 and yields nothing. The second claims
    // columns 1–2, but its second entry is cut off, so only column 1 gets 8.
    EXPECT_EQ(cell(s, 4, 1), "8");
    EXPECT_EQ(cell(s, 4, 2), "");
    EXPECT_EQ(cell(s, 4, 5), "");
    // The stream ends after 4 header bytes, 6 position bytes, 3 string-header bytes and "cu",
    // though the count says 3 characters.
    EXPECT_EQ(cell(s, 5, 0), "cu");
}

TEST(Biff, AtMost400000CellsPerSheet) {
    // 782 rows of 512 columns in MULRK records: 400,384 cells offered.
    std::string row_tail;
    // Each entry is an XF index of 0 and the RK integer 1; the closing le16(511) is the last
    // column.
    for (int c = 0; c < 512; ++c) row_tail += le16(0) + le32((1u << 2) | 2);
    row_tail += le16(511);
    std::string stream;
    for (uint32_t r = 0; r < 782; ++r) stream += rec(0x00BD, le16(r) + le16(0) + row_tail);
    ReadResult res = parse(stream);
    ASSERT_TRUE(res.ok) << res.err;
    const auto& s = res.sheets[0];
    ASSERT_EQ(s.rows.size(), 782u);
    // 781 full rows hold 781*512 = 399,872 cells, so 128 more, at columns 0–127 of row 781, reach
    // 400,000.
    EXPECT_EQ(cell(s, 781, 127), "1");   // the 400,000th cell
    EXPECT_EQ(cell(s, 781, 128), "");
}

TEST(Biff, NoCellsIsAFailure) {
    // Two BOUNDSHEETs and an EOF with no cell records, and a three-byte fragment too short for a
    // record header: both fail the same way.
    for (const std::string& stream : {boundsheet(0, "A") + boundsheet(0, "B") + rec(0x000A, ""),
                                      std::string("\x03\x02\x00", 3)}) {
        ReadResult r = parse(stream);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.err, "未解析到任何单元格");
    }
}

TEST(Biff, SharedStringsContinueWithTheirOwnWidth) {
    ReadResult r = read_bytes(testkit::read_fixture("sheet/sst_continue.xls"));
    ASSERT_TRUE(r.ok) << r.err;
    const auto& s = r.sheets[0];
    EXPECT_EQ(cell(s, 0, 0), "高等数学ABCDEF");  // 16-bit, then 8-bit after the option byte
    EXPECT_EQ(cell(s, 0, 2), "中文字");           // rich-text runs continue without one
    EXPECT_EQ(cell(s, 0, 3), "AB中文");           // 8-bit, then 16-bit
    EXPECT_EQ(cell(s, 0, 4), "");
    EXPECT_EQ(cell(s, 0, 5), "尾");
}

TEST(Biff, GridsShareOneBudgetPerWorkbook) {
    // Six sheets of one cell each in the far corner: four full grids fit,
    // the last two sheets come without cells.
    std::string globals, cells;
    for (uint32_t i = 0; i < 6; ++i) {
        // Each BOUNDSHEET with a one-letter name is 13 bytes and each NUMBER record is 18. So 6*13
        // + 18*i is the offset of sheet i's NUMBER record in the stream.
        globals += boundsheet(6 * 13 + 18 * i, std::string(1, char('A' + i)));
        cells += number(4095, 511, i);
    }
    ReadResult r = parse(globals + cells);
    ASSERT_TRUE(r.ok) << r.err;
    ASSERT_EQ(r.sheets.size(), 6u);
    // A cell at (4095, 511) forces a full 4096×512 grid. After four of those the budget is spent.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(r.sheets[i].rows.size(), i < 4 ? 4096u : 0u) << i;
    EXPECT_EQ(cell(r.sheets[3], 4095, 511), "3");
}

TEST(Biff, CellTextsShareOneBudgetPerWorkbook) {
    // A shared string of 65,000 characters in 1,100 cells: the cells beyond
    // 64 Mi characters in all are dropped.
    const std::string sst = rec(0x00FC, le32(1) + le32(1) + ustr(std::string(65000, 'x')));
    std::string cells;
    for (uint32_t r = 0; r < 1100; ++r) cells += labelsst(r, 0, 0);
    ReadResult res = parse(sst + cells);
    ASSERT_TRUE(res.ok) << res.err;
    const auto& s = res.sheets[0];
    // With 64 Mi characters that is 1,032 rows, the last one kept whole.
    const size_t kept = xls::kMaxWorkbookChars / 65000;
    ASSERT_EQ(s.rows.size(), kept);
    EXPECT_EQ(s.rows[kept - 1][0].size(), 65000u);
}

TEST(Biff, SharedStringsShareOneMemoryBudget) {
    // Three million one-letter strings: those past the budget (which counts
    // each string's own record, so empty ones too) are not kept.
    std::string strings;
    // Each string is 4 bytes: a count, an option byte and "a".
    for (int i = 0; i < 3000000; ++i) strings += ustr("a");
    std::string sst = rec(0x00FC, le32(0) + le32(0) + strings.substr(0, 60000));
    // The rest goes in CONTINUE records (0x003C) of 60,000 bytes, a multiple of 4, so no string is
    // split across records.
    for (size_t at = 60000; at < strings.size(); at += 60000) sst += rec(0x003C, strings.substr(at, 60000));
    ReadResult r = parse(sst + labelsst(0, 0, 0) + labelsst(1, 0, 2999999));
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(cell(r.sheets[0], 0, 0), "a");
    EXPECT_EQ(cell(r.sheets[0], 1, 0), "");
}

TEST(Biff, Excel5WorkbookInItsCodePage) {
    // A "Book" stream of BIFF5 records: the sheet name and labels are GBK.
    ReadResult r = read_bytes(testkit::read_fixture("legacy/xls_biff5.xls"));
    ASSERT_TRUE(r.ok) << r.err;
    ASSERT_EQ(r.sheets.size(), 1u);
    EXPECT_EQ(u8(r.sheets[0].name), "课表");
    EXPECT_EQ(cell(r.sheets[0], 0, 0), "星期一");
    EXPECT_EQ(cell(r.sheets[0], 0, 1), "Lab 实验");
    EXPECT_EQ(cell(r.sheets[0], 1, 0), "3.5");
}

TEST(Biff, OlderAndEncryptedWorkbooksAreRefused) {
    // A BIFF8 BOF: version 0x0600, substream type 5.
    const std::string biff8_bof = rec(0x0809, le16(0x0600) + le16(5) + std::string(12, '\0'));
    struct Case { std::string stream, err; };
    for (const Case& c : {
             // BOF types 0x0409 and 0x0009 come from older BIFF versions. A FILEPASS record
             // (0x002F) after a BIFF8 BOF marks encryption.
             Case{rec(0x0409, le16(0) + le16(0x10)) + number(0, 0, 1), xls::kOldBiff},
             Case{rec(0x0009, le16(2) + le16(0x10)) + number(0, 0, 1), xls::kOldBiff},
             Case{biff8_bof + rec(0x002F, le16(1) + std::string(52, '\x11')) + number(0, 0, 1), xls::kEncrypted},
         }) {
        ReadResult r = parse(c.stream);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.err, c.err);
    }
    ReadResult r = read_bytes(testkit::read_fixture("legacy/xls_encrypted.xls"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, xls::kEncrypted);
}

// A stop raised from another thread in a long record stream ends the walk
// within a record: the parser gives up with kStopped and keeps no sheet.
TEST(Biff, StopFromAnotherThreadEndsTheReadingEarly) {
    // Each row a cell and a long record of a type the parser passes over.
    std::string stream;
    // Every 8,000-byte record of an unknown type is skipped, so the walk spends its time between
    // cells.
    for (uint32_t r = 0; r < 2000; ++r) stream += number(r, 0, r) + rec(0x1234, std::string(8000, 'x'));
    const std::vector<uint8_t> data = bytes(stream);
    ReadResult whole;
    // The uninterrupted parse first shows that all 2,000 rows are read, so a shorter result below
    // can only come from the stop.
    whole.ok = xls::parse_biff(data, whole.sheets, whole.err);
    ASSERT_TRUE(whole.ok) << whole.err;
    EXPECT_EQ(whole.sheets[0].rows.size(), 2000u);

    ReadResult stopped;
    // expect_stop_lands hands the parse a Work, and the stop raised through it must take effect
    // during the walk.
    testkit::expect_stop_lands([&](Work& work) {
        stopped.ok = xls::parse_biff(data, stopped.sheets, stopped.err, work);
    });
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.err, xls::kStopped);
    EXPECT_TRUE(stopped.sheets.empty());
}
