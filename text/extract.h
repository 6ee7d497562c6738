// The one entry point for document text: reads a file, picks the reader by
// extension and bounds and cleans what it returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/work.h"
#include "text/text_common.h"

// `ext` is the extension without the dot, in any case; `limit` the largest
// number of bytes of text returned (cut on a UTF-8 character boundary).
// While *cancel is set the readers of packages stop reading their parts, and
// the result is then not ok, with the note kExtractStopped.
ExtractResult extract_text(const std::wstring& path, const std::string& ext, uint64_t limit,
                           const std::atomic<bool>* cancel = nullptr);

// The budget of one document: about a byte touched a unit, so a few seconds
// of reading at most. A legitimate file of the largest size read
// (kMaxReadFile) is touched a few times over within it.
inline constexpr uint64_t kExtractWork = uint64_t(1) << 30;

// The same within `work` (whose stop flag is the cancel), which comes back
// charged; a budget spent keeps the text read so far, with kExtractCut.
ExtractResult extract_text(const std::wstring& path, const std::string& ext, uint64_t limit, Work& work);

inline constexpr const char* kExtractStopped = "已停止";
// The note of a type that is not read, followed by the extension.
inline constexpr const char* kUnsupportedNote = "暂不支持的格式：";
// A picture has no text but what the recogniser reads in it.
inline constexpr const char* kPictureNote = "图片中的文字需 OCR 识别";
inline constexpr const char* kExtractCut = "文件结构异常，仅读取了部分内容";
