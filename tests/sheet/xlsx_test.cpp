// The .xlsx reader over small packages with hand-written XML (see
// tests/fixtures/sheet/make.py).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/work_check.h"
#include "common/testkit.h"
#include "sheet_testkit.h"
#include "core/xml_text.h"
#include "zipreader/zip_builder.h"

using sheettest::cell;

namespace {

bool read_fixture_book(const std::string& name, std::vector<xls::Sheet>& sheets, std::string& err) {
    return xls::read_workbook(testkit::fixture("sheet/" + name), sheets, err);
}

}  // namespace

TEST(Xlsx, CellsStringsAndPositions) {
    std::vector<xls::Sheet> sheets;
    std::string err;
    ASSERT_TRUE(read_fixture_book("edge_cells.xlsx", sheets, err)) << err;
    ASSERT_EQ(sheets.size(), 1u);
    const auto& s = sheets[0];
    EXPECT_EQ(s.name, L"Sheet");
    ASSERT_EQ(s.rows.size(), 13u);            // AB12 and A13 stored; row 5000 dropped
    ASSERT_EQ(s.rows[0].size(), 28u);         // AB is column 27; XFD1 dropped
    EXPECT_EQ(cell(s, 0, 0), "");

    // Row 2: a self-closing styled B2 holds nothing; C2 is shared string 0,
    // two rich-text runs joined.
    EXPECT_EQ(cell(s, 1, 1), "");
    EXPECT_EQ(cell(s, 1, 2), "高等数学");
    // Row 3, cells without "r": columns 0, 1, 2, 3. References decoded once;
    // unknown or too long ones stay; a character beyond 16 bits stays whole.
    EXPECT_EQ(cell(s, 2, 0), "a&amp;b 中文 &foo; \xF0\x9F\x93\x9A &toolongtobeone;");
    EXPECT_EQ(cell(s, 2, 1), "课ke");          // phonetic runs are t elements too
    EXPECT_EQ(cell(s, 2, 2), "");             // index beyond the table
    EXPECT_EQ(cell(s, 2, 3), "");             // a self-closing si is an empty string
    EXPECT_EQ(cell(s, 4, 0), "1.5");
    // A row without "r" after r="5" is the sixth row.
    EXPECT_EQ(cell(s, 5, 0), "1");
    EXPECT_EQ(cell(s, 5, 1), "#N/A");
    EXPECT_EQ(cell(s, 5, 2), "公式&值");        // values are unescaped too
    EXPECT_EQ(cell(s, 5, 3), "内联");
    EXPECT_EQ(cell(s, 5, 4), "45537");
    EXPECT_EQ(cell(s, 11, 27), "x");          // a CDATA section is passed over whole
    EXPECT_EQ(cell(s, 12, 0), "<tag> \"q\" '");  // prefixed row and cell tags
}

TEST(Xlsx, SheetsInPartNameOrderWithoutEmptyOnes) {
    // sheet1 (no cell with text), sheet10, sheet2.
    std::vector<xls::Sheet> sheets;
    std::string err;
    ASSERT_TRUE(read_fixture_book("edge_sheets.xlsx", sheets, err)) << err;
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(cell(sheets[0], 0, 0), "10");
    EXPECT_EQ(cell(sheets[1], 0, 0), "2");

    xls::Sheet first;
    ASSERT_TRUE(xls::read_first_sheet(testkit::fixture("sheet/edge_sheets.xlsx"), first, err)) << err;
    EXPECT_EQ(first.name, L"Sheet");
    EXPECT_EQ(cell(first, 0, 0), "10");
}

TEST(Xlsx, Failures) {
    struct Case {
        const char* name;
        const char* err;
    } cases[] = {
        {"no_sheets.xlsx", "xlsx 中没有工作表"},
        {"no_cells.xlsx", "xlsx 中未解析到单元格"},
    };
    for (const auto& c : cases) {
        std::vector<xls::Sheet> sheets;
        std::string err;
        EXPECT_FALSE(read_fixture_book(c.name, sheets, err)) << c.name;
        EXPECT_EQ(err, c.err);
    }

    // A package cut short loses its central directory.
    auto data = testkit::read_fixture("sheet/edge_cells.xlsx");
    data.resize(data.size() / 2);
    std::vector<xls::Sheet> sheets;
    std::string err;
    EXPECT_FALSE(xls::parse_xlsx(data, sheets, err));
    EXPECT_EQ(err, "无法解析 xlsx（zip 结构损坏）");
}

TEST(Xlsx, GridsShareOneBudgetPerWorkbook) {
    // Six sheets of one cell each at SR4096: four full grids fit.
    std::vector<xls::Sheet> sheets;
    std::string err;
    ASSERT_TRUE(read_fixture_book("budget.xlsx", sheets, err)) << err;
    ASSERT_EQ(sheets.size(), 4u);
    EXPECT_EQ(sheets[3].rows.size(), 4096u);
    EXPECT_EQ(cell(sheets[3], 4095, 511), "4");
}

namespace {

std::vector<uint8_t> package(const std::vector<zipbuild::Item>& items) {
    std::string zip = zipbuild::build(items);
    return {zip.begin(), zip.end()};
}

}  // namespace

TEST(Xlsx, ReferencesDecodeAsInTheDocumentReader) {
    const std::string refs = "&#0;&#xD800;&#x110041;&#65;&amp;";
    std::vector<xls::Sheet> sheets;
    std::string err;
    ASSERT_TRUE(xls::parse_xlsx(package({{"xl/worksheets/sheet1.xml",
                                          "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + refs +
                                              "</t></is></c></row>",
                                          0}}),
                                sheets, err))
        << err;
    EXPECT_EQ(cell(sheets[0], 0, 0), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "A&");
    EXPECT_EQ(cell(sheets[0], 0, 0), decode_entities(refs));
}

// Forty sheet entries share one bomb larger than any part may be: the
// archive's budget counts the failed reads, so only the first few inflate.
TEST(Xlsx, SheetsSharingOneBombEndSoon) {
    std::vector<zipbuild::Item> items = {{"xl/worksheets/sheet1.xml", zipbuild::deflate_bomb(200), 8}};
    for (int n = 2; n <= 40; ++n) items.push_back({"xl/worksheets/sheet" + std::to_string(n) + ".xml", "", 0, 0});
    std::vector<xls::Sheet> sheets;
    std::string err;
    EXPECT_FALSE(xls::parse_xlsx(package(items), sheets, err));
    EXPECT_EQ(err, "xlsx 中未解析到单元格");
}

// A stop raised from another thread while a long sheet is being inflated or
// read ends the reading within an inflate step or a few thousand cells: the
// reader gives up with kStopped, and the work charged after the flag is
// counted, not timed.
TEST(Xlsx, StopFromAnotherThreadEndsTheReadingEarly) {
    std::string xml;
    for (int r = 1; r <= 150000; ++r)
        xml += "<row><c t=\"inlineStr\"><is><t>高等数学</t></is></c><c><v>" + std::to_string(r) + "</v></c></row>";
    const std::vector<uint8_t> data = package({{"xl/worksheets/sheet1.xml", zipbuild::raw_deflate(xml), 8}});
    std::vector<xls::Sheet> sheets;
    std::string err;
    ASSERT_TRUE(xls::parse_xlsx(data, sheets, err)) << err;
    EXPECT_EQ(sheets[0].rows.size(), 4096u);

    bool read = true;
    testkit::expect_stop_lands([&](Work& work) {
        sheets.clear();
        read = xls::parse_xlsx(data, sheets, err, work);
    });
    EXPECT_FALSE(read);
    EXPECT_EQ(err, xls::kStopped);
}
