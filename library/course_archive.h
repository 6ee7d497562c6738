// "一键归档" and "导出材料清单": a course packed into one ZIP file with its
// manifests and SHA-256 list (and the same files beside it), or the manifests
// alone; plus the texts the two commands show.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "library/callbacks.h"
#include "store/db.h"

struct ArchiveResult {
    bool ok = false;
    std::wstring zip_path;
    std::string zip_sha256;
    std::wstring md_path;
    std::wstring csv_path;
    std::wstring html_path;
    std::wstring sha_path;
    int32_t file_count = 0;
    uint64_t total_bytes = 0;            // recorded sizes of the files packed
    std::vector<std::string> warnings;   // problems that did not stop the archive
    std::string error;                   // why it failed; empty on success
};

// The course name with each of " * / : < > ? \ | replaced by '_'.
std::string archive_safe_name(const std::string& course_name);

// The checksum list in the layout sha256sum -c reads: every row with a digest,
// its path under the archive's top folder safe_name.
std::string build_sha256_list(const Course& course, const std::vector<FileRow>& rows,
                              const std::string& safe_name);

// Reads the course folder and never changes it. The stop flag is read before
// each file; a stopped or failed archive leaves no ZIP file behind.
ArchiveResult archive_course(Database& db, const Course& course, const std::wstring& out_dir,
                             const std::atomic<bool>& cancel, const LogFn& log);

// Writes the three manifests into out_dir; false when the course has no files
// or a write failed.
bool export_manifests(Database& db, const Course& course, const std::wstring& out_dir,
                      std::wstring& md_path, std::wstring& csv_path, std::wstring& html_path);

// Texts of the archive and export commands.
constexpr const char* kArchiveFormTitle = "一键归档 —— 选择输出目录";
constexpr const char* kArchiveFormField = "输出目录：";
constexpr const char* kArchiveTaskLabel = "归档";
constexpr const char* kArchiveDoneCaption = "归档完成";
constexpr const char* kExportFormTitle = "导出材料清单（Markdown / CSV / HTML）";
constexpr const char* kExportFormField = "导出目录：";
constexpr const char* kExportBadFolder = "导出目录无效。";
constexpr const char* kExportNoFiles = "该课程暂无文件，无法生成清单。";

std::string archive_mkdir_failed_text(const std::wstring& folder);
// The log line the task posts on success, and on failure.
std::string archive_done_log(const ArchiveResult& r);
std::string archive_error_log(const std::string& error);
// The question shown when the archive is finished (Yes opens its folder).
std::string archive_done_text(const ArchiveResult& r);
std::string export_done_log(const std::wstring& folder);
