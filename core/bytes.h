// Little-endian integers in byte buffers, as ZIP archives and compound files
// store them. The readers trust the caller to have checked that the bytes are
// there.
#pragma once

#include <cstdint>
#include <vector>

inline uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t rd32(const uint8_t* p) { return rd16(p) | static_cast<uint32_t>(rd16(p + 2)) << 16; }
inline uint64_t rd64(const uint8_t* p) { return rd32(p) | static_cast<uint64_t>(rd32(p + 4)) << 32; }

// Writes in place, the twins of rd16 and rd32.
inline void wr16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void wr32(uint8_t* p, uint32_t v) {
    wr16(p, v & 0xFFFF);
    wr16(p + 2, v >> 16);
}

// Append.
inline void put16(std::vector<uint8_t>& b, uint64_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, uint64_t v) {
    put16(b, v & 0xFFFF);
    put16(b, (v >> 16) & 0xFFFF);
}
inline void put64(std::vector<uint8_t>& b, uint64_t v) {
    put32(b, v & 0xFFFFFFFFu);
    put32(b, v >> 32);
}
