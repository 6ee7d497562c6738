// Text out of RTF by one pass over the bytes, without group tracking.
#pragma once

#include <string_view>

#include "text/text_common.h"

// ok = some text came out; note stays empty.
ExtractResult from_rtf(std::string_view bytes);
