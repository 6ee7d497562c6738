// Turns one fuzz input into the streams of an Office 97–2003 reader. An
// input that starts with the compound-file signature is read as a whole file
// through the dispatch; any other is cut into two streams, the first 4 bytes
// giving the length of the first, so the fuzzer works on the record parsers
// directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "sheet/cfb.h"
#include "text/legacy.h"

// False when the input was a whole file (already read); else first and
// second hold the two streams.
inline bool split_fuzz_streams(const uint8_t* data, size_t size, std::vector<uint8_t>& first,
                               std::vector<uint8_t>& second) {
    std::vector<uint8_t> bytes(data, data + size);
    if (cfb::has_signature(bytes)) {
        from_compound(bytes);
        return false;
    }
    if (size < 4) return false;
    const size_t cut = 4 + rd32(data) % (size - 3);
    first.assign(data + 4, data + cut);
    second.assign(data + cut, data + size);
    return true;
}
