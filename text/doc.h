// Text of Word 97–2003 documents: the characters of the WordDocument stream
// in the order of the piece table, stories one after another (main text,
// footnotes, headers, comments, endnotes, text boxes).
#pragma once

#include <cstdint>
#include <vector>

#include "core/work.h"
#include "sheet/cfb.h"
#include "text/text_common.h"

// `ok` with the text, or a note: older Word (6/95 and before), encrypted or
// damaged.
// Every piece is charged to `work` when given; a stop ends the reading.
ExtractResult from_doc(const cfb::CompDoc& cd, Work* work = nullptr);

// The same over the WordDocument stream and the table stream its FIB names.
ExtractResult doc_text(const std::vector<uint8_t>& word_document, const std::vector<uint8_t>& table,
                       Work* work = nullptr);
