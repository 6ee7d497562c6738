// Text out of RTF by one pass over the bytes. Groups are tracked so that the
// destinations that are no document text (font and colour tables, style
// sheet, \info, pictures and every {\*\...} group) are left out; \'hh bytes
// decode in the code page of the current font or \ansicpg when that is GBK or
// Big5, else by bytes_to_w.
#pragma once

#include <string_view>

#include "core/work.h"
#include "text/text_common.h"

// ok = some text came out; note stays empty.
// The reading is charged to `work` when given, and ends at its stop.
ExtractResult from_rtf(std::string_view bytes, Work* work = nullptr);
