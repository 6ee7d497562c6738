// The one entry point for document text: reads a file, picks the reader by
// extension and bounds and cleans what it returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "text/text_common.h"

// `ext` is the extension without the dot, in any case; `limit` the largest
// number of bytes of text returned (cut on a UTF-8 character boundary).
// While *cancel is set the readers of packages stop reading their parts, and
// the result is then not ok, with the note kExtractStopped.
ExtractResult extract_text(const std::wstring& path, const std::string& ext, uint64_t limit,
                           const std::atomic<bool>* cancel = nullptr);

inline constexpr const char* kExtractStopped = "已停止";
// The note of a type that is not read, followed by the extension.
inline constexpr const char* kUnsupportedNote = "暂不支持的格式：";
