// Text of PowerPoint 97–2003 presentations: every slide in the order of the
// document's slide list, with the separators of the .pptx text, then the
// notes pages.
#pragma once

#include <cstdint>
#include <vector>

#include "core/work.h"
#include "sheet/cfb.h"
#include "text/text_common.h"

// `ok` with the text, or a note: encrypted or damaged.
// Every record is charged to `work` when given; a stop ends the reading.
ExtractResult from_ppt(const cfb::CompDoc& cd, Work* work = nullptr);

// The same over the PowerPoint Document and Current User streams;
// `encrypted` when the file holds an EncryptedSummary stream.
ExtractResult ppt_text(const std::vector<uint8_t>& document, const std::vector<uint8_t>& current_user,
                       bool encrypted, Work* work = nullptr);
