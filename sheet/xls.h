// Worksheets as plain grids of cell texts, read from a legacy .xls workbook
// (a compound file holding a BIFF5 or BIFF8 record stream) or from an .xlsx
// package.
// Only cell values are read. A number cell becomes text either by num_to_w,
// so that a date arrives as its serial day number (what the timetable reads),
// or as the workbook shows it under the cell's number format.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/work.h"

class ZipReader;

namespace xls {

enum class Cells { raw, shown };

// The number format code of each cell style of an .xlsx package, by the
// style index a cell's s attribute gives (empty for General), and whether
// its serial dates count from 1904.
struct XlsxFormats {
    std::vector<std::string> codes;
    bool date1904 = false;
};
XlsxFormats read_xlsx_formats(const ZipReader& zip);

struct Sheet {
    std::wstring name;
    // rows[r][c]; every row has the same length, unfilled cells are empty.
    // No rows at all when the sheet holds no cell.
    std::vector<std::vector<std::wstring>> rows;
};

// The grids of one workbook hold at most this many cells in all (four
// sheets of the largest size), so that a small hostile file of many sheets
// cannot make each of them a full grid. A sheet that does not fit any more
// comes without cells.
constexpr size_t kMaxWorkbookCells = size_t(4) * 4096 * 512;
// Likewise the cell texts of one workbook hold at most this many characters
// in all: a shared string can be repeated in every cell. Cells beyond that
// are dropped.
constexpr size_t kMaxWorkbookChars = size_t(64) << 20;

// The shared strings of one workbook take at most this many bytes of memory
// in all, counting each string's own record.
constexpr size_t kMaxSstBytes = size_t(64) << 20;
// And at most this many strings (Excel's own row limit): a list of millions
// of empty strings costs memory without any text.
constexpr size_t kMaxSharedStrings = size_t(1) << 20;

// The reasons given for an encrypted workbook and for one older than Excel 5.
inline constexpr const char* kEncrypted = "文档已加密，需解密后才能提取正文";
inline constexpr const char* kStopped = "已停止读取";
inline constexpr const char* kOldBiff = "Excel 5.0 之前的旧版工作簿，请用 Office 另存为 xlsx 后重新导入";

// Reads every worksheet of the file, recognised by its content (not by its
// extension). True when at least one sheet holds a cell; otherwise err holds
// the reason in Chinese.
// A raised `cancel` ends the reading soon, with false and kStopped.
bool read_workbook(const std::wstring& path, std::vector<Sheet>& sheets, std::string& err,
                   const std::atomic<bool>* cancel = nullptr, Cells cells = Cells::raw);
// The readers below take the document's budget in the same way: every record,
// string and cell is charged to it, a spent budget keeps the cells read so
// far, and its stop flag ends the reading with kStopped.
bool read_workbook(const std::wstring& path, std::vector<Sheet>& sheets, std::string& err, Work& work,
                   Cells cells = Cells::raw);

// The first worksheet of read_workbook; sheet is untouched on failure.
bool read_first_sheet(const std::wstring& path, Sheet& sheet, std::string& err,
                      const std::atomic<bool>* cancel = nullptr);
bool read_first_sheet(const std::wstring& path, Sheet& sheet, std::string& err, Work& work);

// read_workbook over bytes already in memory.
bool read_workbook_bytes(const std::vector<uint8_t>& bytes, std::vector<Sheet>& sheets,
                         std::string& err, const std::atomic<bool>* cancel = nullptr,
                         Cells cells = Cells::raw);
bool read_workbook_bytes(const std::vector<uint8_t>& bytes, std::vector<Sheet>& sheets, std::string& err,
                         Work& work, Cells cells = Cells::raw);

// The BIFF5 or BIFF8 record parser over a workbook stream; clears sheets
// first. BIFF5 strings are read in the workbook's code page.
bool parse_biff(const std::vector<uint8_t>& stream, std::vector<Sheet>& sheets, std::string& err,
                const std::atomic<bool>* cancel = nullptr, Cells cells = Cells::raw);
bool parse_biff(const std::vector<uint8_t>& stream, std::vector<Sheet>& sheets, std::string& err, Work& work,
                Cells cells = Cells::raw);

// The .xlsx reader; appends to sheets.
bool parse_xlsx(const std::vector<uint8_t>& bytes, std::vector<Sheet>& sheets, std::string& err,
                const std::atomic<bool>* cancel = nullptr, Cells cells = Cells::raw);
// The same within the document's budget, whose stop flag ends it with kStopped.
bool parse_xlsx(const std::vector<uint8_t>& bytes, std::vector<Sheet>& sheets, std::string& err, Work& work,
                Cells cells = Cells::raw);

// Integral values below 1e15 in magnitude as "%.0f", everything else "%.6g".
std::wstring num_to_w(double value);

}  // namespace xls
