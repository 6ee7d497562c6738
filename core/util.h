// Text, path, file, time and size helpers shared by every module.
// Narrow strings are UTF-8; wide strings are UTF-16 on Windows (UTF-32 on
// POSIX) and hold paths and window texts. Nothing here throws for an
// ordinary failure: results say what happened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string u8(const std::wstring& w);
std::wstring u16(const std::string& s);
// Appends the UTF-8 form of a code point; one past U+10FFFF becomes U+FFFD.
void append_utf8(std::string& out, uint32_t cp);

void replace_all(std::string& s, const std::string& from, const std::string& to);
std::string lower_ascii(std::string s);
std::string trim(const std::string& s);
std::wstring trim_w(const std::wstring& s);
std::vector<std::string> split(const std::string& s, char sep);

std::wstring path_ext(const std::wstring& path);
std::wstring path_parent(const std::wstring& path);
std::wstring path_filename(const std::wstring& path);
std::wstring path_normalize(const std::wstring& path);
std::wstring path_join(const std::wstring& base, const std::wstring& rel);
std::string sanitize_rel_path(const std::string& rel);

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

std::string format_time(int64_t t);
std::string format_date(int64_t t);
std::string now_stamp();
std::string today_str();
std::string stamp_compact();
int64_t parse_date(const std::string& text);

std::string format_size(uint64_t n);
std::string escape_html(const std::string& s);

bool is_text_ext(const std::string& ext);
// Pictures have no text of their own; the index reads them through the recogniser.
bool is_picture_ext(const std::string& ext);
bool is_indexable_ext(const std::string& ext);

const char* app_version();
// Where the database and settings live: a `data` folder beside the program when
// a file portable.txt lies beside it (the portable package), else Quillfolio in
// the user's data folder.
std::wstring app_data_dir();

// Compares the first n characters ignoring the case of ASCII letters, as
// _wcsnicmp does in the C locale.
int wcsnicmp_ascii(const std::wstring& a, const std::wstring& b, size_t n);
