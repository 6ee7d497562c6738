// Text of Word, PowerPoint and Excel files (Office Open XML) by substring
// search over their XML parts; no XML parser.
#pragma once

#include <string>
#include <string_view>

#include "archive/zipreader.h"
#include "text/text_common.h"

ExtractResult from_docx(const ZipReader& zip);
ExtractResult from_pptx(const ZipReader& zip);
ExtractResult from_xlsx(const ZipReader& zip);

// The text content of every non-empty element `tag`, markup removed, run
// together without separators.
std::string pick_tag_text(std::string_view xml, const std::string& tag);
