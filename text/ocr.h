// Text recognition of scanned pages: the page images of a scan (scan_images),
// each deskewed and read by the recogniser, in page order. A build without
// the recogniser answers every call with kNoOcrNote and reads nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/work.h"
#include "text/text_common.h"

// Kept with every text that came out of the recogniser: its words may be wrong.
inline constexpr const char* kOcrNote = "文字由 OCR 识别，可能有误";
// The note of a scan in a build that carries no recogniser.
inline constexpr const char* kNoOcrNote = "此版本不含文字识别（OCR），扫描件的文字无法读取";

// Whether this build carries the recogniser and its model.
bool ocr_available();

// Called before each page is recognised: `page` counts from 1 among the
// `pages` that will be read. Runs on the reading thread.
using OcrProgressFn = std::function<void(int page, int pages)>;

// Whether a file is one for the recogniser: a picture (by its extension), or
// a PDF whose ordinary reading found only images.
bool needs_ocr(const std::string& ext, const ExtractResult& ordinary);

// The recognised text of a scan or picture whose bytes are `bytes`: each page
// after a "----- 第 N 页 -----" line as the PDF reader writes them, with
// kOcrNote (and the reason when pages were left unread). Bounded by `work`;
// a stop ends the page being recognised and the result is then not ok, with
// kExtractStopped.
ExtractResult ocr_text(std::string_view bytes, Work& work, const OcrProgressFn& progress = {});

// `text` without the spaces between two CJK characters (Han, kana, CJK
// punctuation, full-width forms), which the recogniser puts where it reads
// separate words and Chinese text has none, and with every other run of
// spaces (the gaps of a table's columns) shortened to one.
std::string drop_cjk_spaces(std::string_view text);
