// The parser of the academic office's personal timetable sheet: title rows
// with labelled term facts, a header row naming the days, one row per period
// whose day cells hold courses, and rows of courses without a fixed time.
// A pure function of a grid of cell texts.
#pragma once

#include <string>
#include <vector>

#include "core/work.h"
#include "store/tt_rows.h"

namespace tt {

// Cell texts by row, then column; rows may differ in length, and a position
// outside the grid reads as empty text.
using Grid = std::vector<std::vector<std::wstring>>;

struct ParseWarning {
    int row = 0;   // 0-based
    int col = 0;   // 0-based
    std::wstring message;
};

struct ImportResult {
    TermInfo info;
    std::vector<Entry> entries;
    // Every period row of the sheet in order, named by its label without the
    // time; start and end are filled where the label gives a time range.
    std::vector<TimeSlot> slots;
    std::vector<ParseWarning> warnings;
};

// One course read from a cell or a line.
struct CellBlock {
    std::wstring name;
    std::wstring teacher;
    std::wstring place;
    std::wstring weeks;
    std::wstring note;
};

// True when at least one entry was found; `err` says why not otherwise.
// Each row read is charged to `work`, whose spent budget or stop flag ends
// the reading with the rows read so far.
bool parse_sheet(const Grid& rows, ImportResult& result, std::wstring& err, Work* work = nullptr);

bool is_day_header(const std::wstring& text, int& day);
// The time range in a period's label ("14:00-15:40", with full-width colons,
// en or em dashes or tildes, on the label's own line or after it) as "HH:MM"
// start and end; `rest` is the label without it. False without a valid range.
bool period_times(const std::wstring& label, TimeSlot& slot, std::wstring& rest);
void parse_cell(const std::wstring& text, std::vector<CellBlock>& blocks, std::wstring& warn);
void parse_other_line(const std::wstring& text, std::vector<CellBlock>& blocks);

}  // namespace tt
