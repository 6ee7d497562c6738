// Small helpers over strings: replacing, trimming, splitting, ASCII case,
// and the texts of HTML escapes and file sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void replace_all(std::string& s, const std::string& from, const std::string& to);
std::string lower_ascii(std::string s);
std::string trim(const std::string& s);
std::wstring trim_w(const std::wstring& s);
std::vector<std::string> split(const std::string& s, char sep);

std::string format_size(uint64_t n);
std::string escape_html(const std::string& s);

// Compares the first n characters ignoring the case of ASCII letters, as
// _wcsnicmp does in the C locale.
int wcsnicmp_ascii(const std::wstring& a, const std::wstring& b, size_t n);
