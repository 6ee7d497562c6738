// ASCII character classes, for char and wchar_t alike, written once. They
// read the C locale's classes without asking the locale, so every reader
// agrees whatever the user's settings.
#pragma once

#include <string_view>

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The C locale's white space: space, tab, line feed, vertical tab, form feed
// and carriage return.
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_space(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// The value of one hex digit, or -1.
constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True for a non-empty run of decimal digits and nothing else.
constexpr bool all_digits(std::string_view s) {
    for (char c : s)
        if (!is_digit(c)) return false;
    return !s.empty();
}
constexpr bool all_digits(std::wstring_view s) {
    for (wchar_t c : s)
        if (!is_digit(c)) return false;
    return !s.empty();
}
