// Office 97–2003 files (compound files): picks the reader by the streams the
// file holds, whatever its extension, and writes workbooks as text.
#pragma once

#include <cstdint>
#include <vector>

#include "core/work.h"
#include "sheet/xls.h"
#include "text/text_common.h"

// The notes given instead of text.
inline constexpr const char* kOldFormatNote = "旧版二进制格式，请用 Office 另存为 docx/pptx/xlsx 后重新索引";
inline constexpr const char* kEncryptedNote = xls::kEncrypted;
inline constexpr const char* kDamagedNote = "文件已损坏或与扩展名不符，无法提取正文";

// A Word, PowerPoint or Excel file, or an encrypted OOXML package (which
// comes as a compound file too).
// Every part is charged to `work` when given, and its stop ends the reading.
ExtractResult from_compound(const std::vector<uint8_t>& bytes, Work* work = nullptr);

// Every worksheet of an .xls workbook in the layout of the .xlsx text: a
// separator line per sheet, its name on a line (the one thing the .xlsx text
// lacks), then one line per row of its non-empty cells, each followed by a
// tab.
ExtractResult from_xls(const std::vector<uint8_t>& bytes, Work* work = nullptr);
