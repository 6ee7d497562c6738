// Every non-empty cell that python3-xlrd (.xls) or openpyxl (.xlsx) reports
// for a fixture must be in our grid at the same position with the same text,
// and our grid must hold no other text. The lists are NAME.expect.json,
// written by tests/fixtures/sheet/make.py.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "common/testkit.h"
#include "core/utf.h"
#include "sheet_testkit.h"

using sheettest::cell;

namespace {

size_t non_empty_cells(const xls::Sheet& s) {
    size_t n = 0;
    for (const auto& row : s.rows)
        for (const auto& text : row) n += !text.empty();
    return n;
}

// .xlsx numbers arrive as stored, so they are compared by value.
void expect_cell(const xls::Sheet& s, const nlohmann::json& c) {
    const size_t r = c[0], col = c[1];
    const std::string got = cell(s, r, col);
    if (c[2].is_string()) {
        EXPECT_EQ(got, c[2].get<std::string>()) << "at " << r << "," << col;
        return;
    }
    char* end = nullptr;
    const double v = std::strtod(got.c_str(), &end);
    EXPECT_TRUE(!got.empty() && *end == '\0' && v == c[2].get<double>())
        << "at " << r << "," << col << ": " << got << " vs " << c[2];
}

void cross_check(const std::string& name) {
    SCOPED_TRACE(name);
    const auto raw = testkit::read_fixture("sheet/" + name + ".expect.json");
    const auto expect = nlohmann::json::parse(raw.begin(), raw.end())["sheets"];
    std::vector<xls::Sheet> sheets;
    std::string err;
    ASSERT_TRUE(xls::read_workbook(testkit::fixture("sheet/" + name), sheets, err)) << err;
    ASSERT_EQ(sheets.size(), expect.size());

    // xlrd lists .xls sheets in BOUNDSHEET order, we in stream order: match
    // them by name there. .xlsx sheets are all named "Sheet".
    const bool by_name = name.ends_with(".xls");
    for (size_t i = 0; i < expect.size(); ++i) {
        const auto& want = expect[i];
        const xls::Sheet* s = &sheets[i];
        if (by_name) {
            s = nullptr;
            for (const auto& candidate : sheets)
                if (u8(candidate.name) == want["name"].get<std::string>()) s = &candidate;
            ASSERT_NE(s, nullptr) << want["name"];
        }
        EXPECT_EQ(u8(s->name), want["name"].get<std::string>());
        for (const auto& c : want["cells"]) expect_cell(*s, c);
        EXPECT_EQ(non_empty_cells(*s), want["cells"].size()) << want["name"];
    }
}

}  // namespace

TEST(CrossCheck, XlsAgainstXlrd) {
    for (const char* name : {"lo_timetable.xls", "sst_continue.xls", "records.xls", "ministream.xls",
                             "sheet_order.xls", "empty_first.xls"})
        cross_check(name);
}

TEST(CrossCheck, XlsxAgainstOpenpyxl) {
    for (const char* name : {"lo_timetable.xlsx", "openpyxl_timetable.xlsx", "openpyxl_eleven.xlsx"})
        cross_check(name);
}
