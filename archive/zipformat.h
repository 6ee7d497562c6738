// Record signatures and field values of the ZIP format, shared by the reader
// and the writer.
#pragma once

#include <cstdint>

constexpr uint32_t kZipLocalSig = 0x04034b50;
constexpr uint32_t kZipCentralSig = 0x02014b50;
constexpr uint32_t kZipEndSig = 0x06054b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
// Tag of the ZIP64 extended information in an entry's extra field.
constexpr uint16_t kZip64Tag = 0x0001;
