// PDF text: the document's pages in the order of its page tree, each page's
// content turned into lines. The parts live in pdf_objects (objects, streams),
// pdf_fonts (CMaps, encodings, widths), pdf_content (text runs) and
// pdf_layout (runs to lines); the dispatcher calls from_pdf.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/work.h"
#include "text/text_common.h"

// Page texts, each after a "----- 第 N 页 -----" line. A document whose pages
// hold no text is not ok and says so.
ExtractResult from_pdf(std::vector<uint8_t> bytes);
// The same within `work`, the document's budget, which comes back charged.
ExtractResult from_pdf(std::vector<uint8_t> bytes, Work& work);
// The same over bytes read by offset, from a file or from memory.
struct PdfSource;
// A raised `cancel` ends the reading at the next object or page.
ExtractResult from_pdf(const PdfSource& src, const std::atomic<bool>* cancel = nullptr);
ExtractResult from_pdf(const PdfSource& src, Work& work);
// The file read a window at a time, never whole; a file past kMaxReadFile is
// refused as read_file_bin refuses it.
ExtractResult from_pdf_file(const std::wstring& path, const std::atomic<bool>* cancel = nullptr);
ExtractResult from_pdf_file(const std::wstring& path, Work& work);
