// zlib over byte buffers: CRC-32, inflate (zlib or raw deflate, with or
// without format detection), one-shot deflate, and the pieces of a raw
// deflate stream that are compressed apart and joined in order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/work.h"

uint32_t crc32_bytes(const void* data, size_t len);
uint32_t crc32_bytes(const std::vector<uint8_t>& data);
// The CRC-32 of A followed by B, from the CRC of each and the length of B
// (below 2 GiB).
uint32_t crc32_join(uint32_t crc_a, uint32_t crc_b, uint64_t len_b);

// Inflates the whole of `in` into `out` (zlib format, or raw deflate when
// `raw`). True only when the stream end was reached; a truncated stream leaves
// its partial output in `out` and returns false. The output buffer is bounded
// at 256 MiB.
bool z_inflate(const uint8_t* in, size_t len, std::vector<uint8_t>& out, bool raw);
bool z_inflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, bool raw);

// Tries the zlib format, then raw deflate; accepts a result only when it is
// non-empty and at most `max` bytes. On failure `out` is left unchanged.
// `work`, when given, grows by every byte inflated, refused attempts included.
// A raised `cancel` ends the inflating within a megabyte of output, as a failure.
bool z_inflate_auto(const uint8_t* in, size_t len, std::vector<uint8_t>& out, size_t max,
                    uint64_t* work = nullptr, const std::atomic<bool>* cancel = nullptr);
bool z_inflate_auto(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t max,
                    uint64_t* work = nullptr, const std::atomic<bool>* cancel = nullptr);

// The same charging each step of output to `budget` as it is produced, so
// that a stop or a spent budget ends it within a step; `total` as `work`.
bool z_inflate_auto(const uint8_t* in, size_t len, std::vector<uint8_t>& out, size_t max, uint64_t* total,
                    Work& budget);

// The largest result callers accept from z_inflate_auto (128 MiB).
constexpr size_t kMaxInflate = 134217728;

// Compresses `in` in the zlib format at `level` (-1 to 9) in a single call.
bool z_deflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int level);

// Raw deflate at level 6 in pieces: each piece is compressed on its own,
// primed with the up to 32 KiB of input before it, and all but the last end on
// a byte boundary without closing the stream, so the pieces joined in order
// are one valid stream, the same however they were spread over threads.
class PieceDeflater {
public:
    PieceDeflater();
    ~PieceDeflater();
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // Replaces `out` with the piece's deflate data; false when zlib fails.
    bool deflate(const uint8_t* dict, size_t dict_len, const uint8_t* in, size_t len, bool last,
                 std::vector<uint8_t>& out);
    // Whether deflate is likely to shrink the data: a fast trial on 64 KiB of
    // it, which already-compressed formats (JPEG, ZIP, video) fail.
    bool worth_deflating(const uint8_t* in, size_t len);

private:
    void* piece_ = nullptr;  // z_stream at level 6
    void* trial_ = nullptr;  // z_stream at level 1
    std::vector<uint8_t> scratch_;
};

// Appends the data as stored deflate blocks (the form deflate itself falls
// back to), the final block flagged when `last`; an empty last piece is one
// empty final block.
void z_stored_piece(const uint8_t* in, size_t len, bool last, std::vector<uint8_t>& out);
