// Text of PowerPoint 97–2003 presentations: every slide in the order of the
// document's slide list, with the separators of the .pptx text, then the
// notes pages.
#pragma once

#include "sheet/cfb.h"
#include "text/text_common.h"

// `ok` with the text, or a note: encrypted or damaged.
ExtractResult from_ppt(const cfb::CompDoc& cd);
