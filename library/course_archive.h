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
    uint64_t total_bytes = 0;            // bytes of the files packed
    std::vector<std::string> skipped;    // course files left out (relative paths)
    std::vector<std::string> warnings;   // problems that did not stop the archive
    std::string error;                   // why it failed; empty on success
};

// The course name with each of " * / : < > ? \ | replaced by '_'.
std::string archive_safe_name(const std::string& course_name);

// The checksum list in the layout sha256sum -c reads: every row with a digest,
// its path under the archive's top folder safe_name.
std::string build_sha256_list(const Course& course, const std::vector<FileRow>& rows,
                              const std::string& safe_name);

// Reads the course folder and never changes it. Files of any size are
// streamed; a file that is gone or cannot be read is skipped, named in
// `skipped` and left out of the manifests, whose digests are those of the
// bytes packed. The stop flag is read before each file and each MiB; a
// stopped or failed archive leaves no ZIP file behind. `threads` deflating
// threads, 0 for one per core; the archive is the same for any number.
ArchiveResult archive_course(Database& db, const Course& course, const std::wstring& out_dir,
                             const std::atomic<bool>& cancel, const LogFn& log, int threads = 0);

// Writes the three manifests into out_dir. False with the reason in `error`
// when the course has no files or a write failed; then none of them is left.
bool export_manifests(Database& db, const Course& course, const std::wstring& out_dir,
                      std::wstring& md_path, std::wstring& csv_path, std::wstring& html_path,
                      std::string& error);

// Texts of the archive and export commands.
constexpr const char* kArchiveFormTitle = "一键归档 —— 选择输出目录";
constexpr const char* kArchiveFormField = "输出目录：";
constexpr const char* kArchiveTaskLabel = "归档";
constexpr const char* kArchiveDoneCaption = "归档完成";
constexpr const char* kExportFormTitle = "导出材料清单（Markdown / CSV / HTML）";
constexpr const char* kExportFormField = "导出目录：";
constexpr const char* kExportBadFolder = "导出目录无效。";
constexpr const char* kExportNoFiles = "该课程暂无文件，无法生成清单。";
constexpr const char* kArchiveAllGone = "所有文件都已不存在，归档已取消。";
constexpr const char* kArchiveNoneRead = "没有一个文件能够读取，归档已取消。";

std::string archive_mkdir_failed_text(const std::wstring& folder);
// The log line the task posts on success, and on failure.
std::string archive_done_log(const ArchiveResult& r);
std::string archive_error_log(const std::string& error);
// The question shown when the archive is finished (Yes opens its folder),
// naming the files left out.
std::string archive_done_text(const ArchiveResult& r);
// "已跳过 N 个文件（已不存在或无法读取）：", or empty when none was skipped.
std::string archive_skipped_line(const ArchiveResult& r);
std::string export_done_log(const std::wstring& folder);
