// Cells as shown: values under number format codes as the writers store them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/testkit.h"
#include "core/utf.h"
#include "sheet/numfmt.h"
#include "sheet/xls.h"
#include "text/extract.h"

namespace {

struct Case {
    double value;
    const char* code;
    const char* shown;
};

const Case kCases[] = {
    // Dates: ISO, Chinese with quoted or escaped literals, a locale prefix,
    // names of months and weekdays.
    {45901, "yyyy-mm-dd", "2025-09-01"},
    {45901, "yyyy\"年\"m\"月\"d\"日\"", "2025年9月1日"},
    {45901, "[$-804]yyyy\\年m\\月d\\日", "2025年9月1日"},
    {45901, "[$-804]yyyy\"年\"m\"月\"d\"日\" dddd", "2025年9月1日 星期一"},
    {45901, "[$-409]mmm d, yyyy ddd", "Sep 1, 2025 Mon"},
    {45901, "yy/m/d aaaa", "25/9/1 星期一"},
    {45901.75, "yyyy/m/d h:mm AM/PM", "2025/9/1 6:00 PM"},
    {1462, "yyyy-mm-dd", "1904-01-01"},  // under the 1900 system
    // Times round to the second before minutes are cut: 09:05 stored a
    // hair below stays 09:05; m after h is minutes.
    {545.0 / 1440, "hh:mm", "09:05"},
    {0.3784722, "hh:mm", "09:05"},
    {0.3784722, "h:mm:ss", "9:05:00"},
    {0.604166666, "上午/下午h\"时\"mm\"分\"", "下午2时30分"},
    {1.5, "[h]:mm", "36:00"},
    {0.000011574, "mm:ss.00", "00:01.00"},
    // Numbers: percentages, decimals rounded half away from zero on the
    // shown digits, thousands, scaling, scientific, currency literals.
    {0.8125, "0.0%", "81.3%"},
    {0.8125, "0%", "81%"},
    {2.675, "0.00", "2.68"},
    {1234567.891, "#,##0.00", "1,234,567.89"},
    {1234567.891, "#,##0", "1,234,568"},
    {0.5, "#.00", ".50"},
    {3.5, "0.0#", "3.5"},
    {1500000, "0.0,,\"M\"", "1.5M"},
    {12345, "0.00E+00", "1.23E+04"},
    {0.00012, "0.0E+00", "1.2E-04"},
    {-5, "\"¥\"#,##0.00", "-¥5.00"},
    {-0.004, "0.00", "0.00"},
    // Sections for negatives and zero.
    {-1234.5, "#,##0.00;(#,##0.00)", "(1,234.50)"},
    {0, "0.00;-0.00;\"-\"", "-"},
    {-3, "0;;", ""},
    // General and codes without digits.
    {45901, "General", "45901"},
    {0.1 + 0.2, "", "0.3"},
    {1.0 / 3, "General", "0.333333333333333"},
    {7, "\"第\"General\"周\"", "第7周"},
    {7, "@", "7"},
};

TEST(NumFmt, ValuesUnderCodes) {
    for (const Case& c : kCases)
        EXPECT_EQ(numfmt::format(c.value, c.code), c.shown) << c.value << " under " << c.code;
}

TEST(NumFmt, BuiltinIdsAndTheDate1904System) {
    EXPECT_EQ(numfmt::format(45901, numfmt::builtin(14)), "2025/9/1");
    EXPECT_EQ(numfmt::format(45901, numfmt::builtin(31)), "2025年9月1日");
    EXPECT_EQ(numfmt::format(0.8125, numfmt::builtin(10)), "81.25%");
    EXPECT_EQ(numfmt::format(0.5, numfmt::builtin(20)), "12:00");
    EXPECT_EQ(numfmt::builtin(0), "");
    EXPECT_EQ(numfmt::builtin(200), "");
    EXPECT_EQ(numfmt::format(0, "yyyy-mm-dd", true), "1904-01-01");
}

TEST(NumFmt, OutOfRangeDatesAndBrokenCodesFallBackToGeneral) {
    EXPECT_EQ(numfmt::format(-1, "yyyy-mm-dd"), "-1");
    EXPECT_EQ(numfmt::format(1e300, "yyyy-mm-dd"), numfmt::general(1e300));
    EXPECT_EQ(numfmt::format(2.5, "\"unterminated"), "unterminated");
    EXPECT_EQ(numfmt::format(2.5, "[Red"), "2.5");
    EXPECT_EQ(numfmt::format(2.5, "0\\"), "3");
    // Percent signs enough to overflow, an exponent below the smallest double.
    EXPECT_EQ(numfmt::format(1e300, std::string(200, '%') + "0"), numfmt::general(1e300));
    EXPECT_EQ(numfmt::format(4.9e-324, "0.0E+0"), numfmt::general(4.9e-324));
}

// The workbook LibreOffice wrote, read both as .xls and as .xlsx, shows
// what LibreOffice's own csv export shows; the timetable's raw reading keeps
// the serial number.
TEST(NumFmt, WorkbooksShowWhatLibreOfficeShows) {
    std::string expect;
    const auto bytes = testkit::read_fixture("sheet/numfmt_lo.expect.tsv");
    expect.assign(bytes.begin(), bytes.end());
    for (const char* name : {"sheet/numfmt_lo.xlsx", "sheet/numfmt_lo.xls"}) {
        std::vector<xls::Sheet> sheets;
        std::string err;
        ASSERT_TRUE(xls::read_workbook(testkit::fixture(name), sheets, err, nullptr, xls::Cells::shown)) << err;
        std::istringstream lines(expect);
        std::string line;
        size_t row = 0;
        for (; std::getline(lines, line); ++row) {
            ASSERT_LT(row, sheets[0].rows.size()) << name;
            EXPECT_EQ(u8(sheets[0].rows[row][0]) + "\t" + u8(sheets[0].rows[row][1]), line) << name;
        }
        EXPECT_EQ(row, sheets[0].rows.size());

        std::vector<xls::Sheet> raw;
        ASSERT_TRUE(xls::read_workbook(testkit::fixture(name), raw, err)) << err;
        EXPECT_EQ(raw[0].rows[0][1], L"45901") << name;
    }
    // The document text of the .xlsx, which has its own reader, shows them too.
    const ExtractResult text = extract_text(testkit::fixture("sheet/numfmt_lo.xlsx"), "xlsx", 1 << 20);
    EXPECT_NE(text.text.find("2025年9月1日 星期一"), std::string::npos) << text.text;
    EXPECT_NE(text.text.find("81.3%"), std::string::npos);
    EXPECT_NE(text.text.find("(1,234.50)"), std::string::npos);
}

}  // namespace
