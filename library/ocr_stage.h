// Text recognition as a stage of reading a document: the setting that turns
// it off, the recognised texts kept by content so that an unchanged file is
// read once, and the reading that the index and `qf extract` share.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/work.h"
#include "store/db.h"
#include "text/ocr.h"
#include "text/text_common.h"

// The setting that turns recognition on ("1", also when unset) or off ("0").
inline constexpr const char* kOcrSetting = "ocr";
bool ocr_enabled(Database& db);
bool set_ocr_enabled(Database& db, bool on);

// The recognised text of the scan or picture at `path` as the index stores
// it: the recogniser's text and note, bounded to kMaxIndexedText, not ok when
// nothing was read. With `cache`, an outcome kept for the same bytes (by
// their SHA-256) is taken instead of recognising them again, and a finished
// outcome of a build that carries the recogniser is kept. Bounded by `work`;
// a stop gives kExtractStopped and keeps nothing.
ExtractResult recognised_text(const std::wstring& path, Database* cache, Work& work,
                              const OcrProgressFn& progress = {});

// The text a file gives the index: its ordinary text, or for a scan or a
// picture what the recogniser reads in it (with no cache).
ExtractResult document_text(const std::wstring& path, const std::string& ext, const std::atomic<bool>* cancel,
                            const OcrProgressFn& progress = {});

// How many documents this process has handed to the recogniser; outcomes
// taken from the cache do not count. Tests read it.
uint64_t ocr_runs();

// The progress of one page: "OCR 第 N/M 页：" and the file's name.
std::string ocr_progress_line(int page, int pages, const std::string& name);
