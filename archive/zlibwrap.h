// zlib over byte buffers: CRC-32, inflate (zlib or raw deflate, with or
// without format detection) and one-shot deflate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

uint32_t crc32_bytes(const void* data, size_t len);
uint32_t crc32_bytes(const std::vector<uint8_t>& data);

// Inflates the whole of `in` into `out` (zlib format, or raw deflate when
// `raw`). True only when the stream end was reached; a truncated stream leaves
// its partial output in `out` and returns false. The output buffer is bounded
// at 256 MiB.
bool z_inflate(const uint8_t* in, size_t len, std::vector<uint8_t>& out, bool raw);
bool z_inflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, bool raw);

// Tries the zlib format, then raw deflate; accepts a result only when it is
// non-empty and at most `max` bytes. On failure `out` is left unchanged.
// `work`, when given, grows by every byte inflated, refused attempts included.
bool z_inflate_auto(const uint8_t* in, size_t len, std::vector<uint8_t>& out, size_t max,
                    uint64_t* work = nullptr);
bool z_inflate_auto(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t max,
                    uint64_t* work = nullptr);

// The largest result callers accept from z_inflate_auto (128 MiB).
constexpr size_t kMaxInflate = 134217728;

// Compresses `in` in the zlib format at `level` (-1 to 9) in a single call.
bool z_deflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int level);
