// The CJK tables of the PDF reader, generated from Adobe's CMap resources
// (see scripts/gen_pdf_cjk_data.py): base64 of the deflated packed tables.
#pragma once

#include <cstddef>

extern const char* const kCjkTables;
extern const size_t kCjkTablesSize;  // bytes once inflated
