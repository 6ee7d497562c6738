// Files and folders through the OS layer: existence, creating folders,
// reading and writing whole files, and walking a folder tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool dir_exists(const std::wstring& path);
bool file_exists(const std::wstring& path);
bool make_dirs(const std::wstring& path);
bool read_file_bin(const std::wstring& path, std::vector<uint8_t>& out);
bool write_file_bin(const std::wstring& path, const std::vector<uint8_t>& data);
bool write_file_text(const std::wstring& path, const std::string& utf8);
void list_files_recursive(const std::wstring& root, std::vector<std::wstring>& out, int depth);

// A file found by a folder walk, with the size and time its listing gave.
struct FoundFile {
    std::wstring path;
    uint64_t size = 0;
    int64_t mtime = 0;
};
// The files under root, `depth` levels of folders deep. Hidden and system
// folders are not entered, nor folder links (symbolic links, junctions) nor
// a folder already entered under another path, so a walk never loops.
void walk_files(const std::wstring& root, std::vector<FoundFile>& out, int depth);

// Largest file read_file_bin accepts.
constexpr uint64_t kMaxReadFile = 209715200;
