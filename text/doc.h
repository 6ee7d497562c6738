// Text of Word 97–2003 documents: the characters of the WordDocument stream
// in the order of the piece table, stories one after another (main text,
// footnotes, headers, comments, endnotes, text boxes).
#pragma once

#include <cstdint>
#include <vector>

#include "sheet/cfb.h"
#include "text/text_common.h"

// `ok` with the text, or a note: older Word (6/95 and before), encrypted or
// damaged.
ExtractResult from_doc(const cfb::CompDoc& cd);

// The same over the WordDocument stream and the table stream its FIB names.
ExtractResult doc_text(const std::vector<uint8_t>& word_document, const std::vector<uint8_t>& table);
