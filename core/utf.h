// Conversions between UTF-8 (narrow strings) and wide strings, which are
// UTF-16 on Windows (UTF-32 on POSIX) and hold paths and window texts.
#pragma once

#include <cstdint>
#include <string>

std::string u8(const std::wstring& w);
std::wstring u16(const std::string& s);
// Appends the UTF-8 form of a code point; one past U+10FFFF becomes U+FFFD.
void append_utf8(std::string& out, uint32_t cp);
