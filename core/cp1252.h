// Code page 1252 (Windows Latin 1), written once: the .doc reader decodes
// compressed text with it and PDF's WinAnsiEncoding is built from it.
#pragma once

#include <cstdint>

// Unicode of the bytes 0x80..0x9F; the five positions code page 1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their value.
inline constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Unicode of one byte; outside 0x80..0x9F it is the byte itself.
constexpr uint16_t cp1252_char(uint8_t b) { return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b; }

// False for the five positions code page 1252 leaves undefined.
constexpr bool cp1252_defined(uint8_t b) { return b < 0x80 || b >= 0xA0 || kCp1252High[b - 0x80] != b; }
