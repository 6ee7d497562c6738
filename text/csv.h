// CSV files as text: any of the text encodings plain text is read in, the
// delimiter a comma (a semicolon or tab when the first record has more of
// them), quoted fields with doubled quotes read as one value. Each record
// becomes a line of its fields, each followed by a tab, like a sheet's row.
#pragma once

#include <string>
#include <string_view>

#include "core/work.h"
#include "text/text_common.h"

ExtractResult from_csv(std::string_view bytes, bool head, Work& work);

// The records of UTF-8 CSV text in that layout.
std::string csv_rows(std::string_view text, Work& work);
