// Windows-style paths held in wide strings: their parts, joining and
// normalising, and relative paths made safe to place under a folder.
#pragma once

#include <string>

std::wstring path_ext(const std::wstring& path);
std::wstring path_parent(const std::wstring& path);
std::wstring path_filename(const std::wstring& path);
std::wstring path_normalize(const std::wstring& path);
std::wstring path_join(const std::wstring& base, const std::wstring& rel);
std::string sanitize_rel_path(const std::string& rel);
