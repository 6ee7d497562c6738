// Small helpers for the spreadsheet tests: cell texts as UTF-8 and BIFF8
// records laid out byte by byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/utf.h"
#include "sheet/xls.h"

namespace sheettest {

// The cell text as UTF-8; "<none>" outside the grid.
inline std::string cell(const xls::Sheet& s, size_t r, size_t c) {
    if (r >= s.rows.size() || c >= s.rows[r].size()) return "<none>";
    return u8(s.rows[r][c]);
}

inline std::string le16(uint32_t v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
inline std::string f64(double d) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &d, 8);
    return s;
}

inline std::string rec(uint16_t type, const std::string& payload) {
    return le16(type) + le16(uint32_t(payload.size())) + payload;
}
inline std::string rc(uint32_t r, uint32_t c) { return le16(r) + le16(c) + le16(0); }
inline std::string number(uint32_t r, uint32_t c, double v) { return rec(0x0203, rc(r, c) + f64(v)); }
inline std::string rk(uint32_t r, uint32_t c, uint32_t v) { return rec(0x027E, rc(r, c) + le32(v)); }
// An 8-bit BIFF8 string with a 16-bit count.
inline std::string ustr(const std::string& latin) { return le16(uint32_t(latin.size())) + '\0' + latin; }
inline std::string label(uint32_t r, uint32_t c, const std::string& s) { return rec(0x0204, rc(r, c) + ustr(s)); }
inline std::string labelsst(uint32_t r, uint32_t c, uint32_t i) { return rec(0x00FD, rc(r, c) + le32(i)); }
inline std::string boundsheet(uint32_t pos, const std::string& name) {
    return rec(0x0085, le32(pos) + std::string(2, '\0') + char(name.size()) + '\0' + name);
}

inline std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace sheettest
