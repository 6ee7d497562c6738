/*
 * Packs a course's existing files into a ZIP named after the course and a timestamp, adds four
 * manifests inside it, writes the same texts beside it, and builds the texts the shell shows
 * afterwards. archive_course opens a ZipWriter and hands the file list to add_course_files, which
 * drops missing files, packs the rest and records the size and SHA-256 of what went in. It then
 * adds the manifests and closes. UnfinishedFile deletes the partial ZIP on every exit until keep
 * is set. The Markdown manifest is built twice: the copy inside points to the checksum file, while
 * the one beside it carries the archive's own SHA-256, known only after close. export_manifests
 * writes the three manifests alone, all or none.
 */
#include "library/course_archive.h"

#include "archive/zipwriter.h"
#include "core/dates.h"
#include "core/files.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/manifest.h"

namespace {

// Deletes the archive on every way out (a stop, a failure, an exception)
// but the successful one.
struct UnfinishedFile {
    std::wstring path;
    bool keep = false;
    // In archive_course it is declared before the writer, so at scope exit the writer is destroyed
    // first and the file is deleted after.
    ~UnfinishedFile() {
        if (!keep) os::delete_file(path);
    }
};

// Computed once per call, so the archive and every manifest share the same name and stamp.
struct Names {
    std::string safe;
    std::string stamp;
};

Names names_for(const Course& course) { return {archive_safe_name(course.name), stamp_compact()}; }

// Each entry sits under a top folder named after the course.
std::string entry_name(const std::string& safe, const std::string& rel_path) {
    return sanitize_rel_path(safe + "/" + rel_path);
}

// A course whose safe name is "数据结构" with ".md" gives "数据结构_材料清单_<stamp>.md" in out_dir.
std::wstring manifest_path(const std::wstring& out_dir, const Names& n, const char* ext) {
    return path_join(out_dir, u16(n.safe + "_材料清单_" + n.stamp + ext));
}

// Packs the course files that are still there, in list order. The rows
// packed come back with the size and digest of what went in; every file left
// out gets a warning, a line for the Markdown manifest and its place in
// r.skipped. False when the archive failed or was stopped.
bool add_course_files(ZipWriter& zw, const Course& course, const std::vector<FileRow>& files,
                      const std::string& safe, const std::atomic<bool>& cancel, const LogFn& log,
                      std::vector<FileRow>& packed_rows, std::vector<std::string>& skipped_lines,
                      size_t& unreadable, ArchiveResult& r) {
    std::wstring root = u16(course.root_path);
    std::vector<ZipSource> sources;
    std::vector<size_t> row_of;
    // Indexed like files; an empty reason means the file was packed.
    std::vector<std::string> reasons(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        std::wstring full = path_join(root, u16(files[i].rel_path));
        // A missing file is warned about and skipped; the archive goes on.
        if (!file_exists(full)) {
            r.warnings.push_back("文件已不存在，跳过：" + files[i].rel_path);
            reasons[i] = "文件已不存在";
            continue;
        }
        // sources and row_of grow together, so row_of[k] maps source k back to its index in files.
        sources.push_back({entry_name(safe, files[i].rel_path), full, nullptr, 0});
        row_of.push_back(i);
    }
    const size_t n = files.size();
    // Positions count in the full list, logging at 1, 21, 41 … of n; a position whose file is
    // missing is not logged.
    auto progress = [&](size_t k) {
        size_t i = row_of[k] + 1;
        if (i % 20 == 1 && log) log("打包进度 " + std::to_string(i) + "/" + std::to_string(n) + " …");
    };
    std::vector<ZipPacked> packed;
    // False means the writer failed or cancel was seen; the caller then discards the archive.
    if (!zw.add_entries(sources, packed, &cancel, progress)) return false;
    for (size_t k = 0; k < sources.size(); ++k) {
        const FileRow& f = files[row_of[k]];
        // An unreadable entry is left out with the writer's message; unreadable lets the caller
        // tell "all missing" from "none read".
        if (!packed[k].ok) {
            r.warnings.push_back(packed[k].error);
            reasons[row_of[k]] = "无法读取";
            unreadable++;
            continue;
        }
        // The row keeps its database fields but takes size and digest from the bytes actually
        // packed.
        FileRow row = f;
        row.size = static_cast<int64_t>(packed[k].size);
        row.sha256 = packed[k].sha256;
        packed_rows.push_back(row);
        r.file_count++;
        r.total_bytes += packed[k].size;
    }
    // Missing and unreadable files are listed together, in the order of files.
    for (size_t i = 0; i < n; ++i) {
        if (reasons[i].empty()) continue;
        r.skipped.push_back(files[i].rel_path);
        skipped_lines.push_back(files[i].rel_path + "（" + reasons[i] + "）");
    }
    return true;
}

void write_side_file(const std::wstring& path, const std::string& text, const char* warning,
                     ArchiveResult& r) {
    // A side file that fails to write is only a warning; the archive stays.
    if (!write_file_text(path, text)) r.warnings.push_back(warning);
}

}  // namespace

std::string archive_safe_name(const std::string& course_name) {
    std::string s = course_name;
    // Replaces the nine characters Windows forbids in file names with '_'; "C/C++" becomes
    // "C_C++".
    for (char& c : s)
        if (c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
            c == '\\' || c == '|')
            c = '_';
    return s;
}

std::string build_sha256_list(const Course& course, const std::vector<FileRow>& rows,
                              const std::string& safe_name) {
    // Only rows with a digest are listed, each as the digest, two spaces and the entry's name
    // inside the ZIP.
    std::string o = "# SHA-256 校验清单\n# 课程：" + course.name + "\n# 生成时间：" + now_stamp() + "\n";
    for (const FileRow& f : rows)
        if (!f.sha256.empty()) o += f.sha256 + "  " + entry_name(safe_name, f.rel_path) + "\n";
    return o;
}

ArchiveResult archive_course(Database& db, const Course& course, const std::wstring& out_dir,
                             const std::atomic<bool>& cancel, const LogFn& log, int threads) {
    ArchiveResult r;
    std::vector<FileRow> files = db.list_files(course.id, "");
    if (files.empty()) {
        r.error = "该课程没有任何文件，请先导入或扫描资料。";
        return r;
    }
    Names n = names_for(course);
    std::string zip_name = n.safe + "_归档_" + n.stamp + ".zip";
    std::wstring zip_path = path_join(out_dir, u16(zip_name));
    if (log) log("开始打包：" + zip_name);

    // Declared before the writer so that the file is closed before it goes.
    UnfinishedFile unfinished{zip_path};
    ZipWriter zw;
    zw.threads = threads;
    // On failure keep is set, so whatever already stands at that path is left alone.
    if (!zw.open(zip_path)) {
        unfinished.keep = true;  // not ours: whatever stands there stays
        r.error = zw.error.empty() ? "无法创建压缩包" : zw.error;
        return r;
    }
    // discard closes the writer before returning; the UnfinishedFile destructor then deletes the
    // partial archive.
    auto discard = [&](const std::string& error) {
        zw.close();
        r.error = error;
        return r;
    };
    std::vector<FileRow> rows;
    std::vector<std::string> skipped_lines;
    size_t unreadable = 0;
    if (!add_course_files(zw, course, files, n.safe, cancel, log, rows, skipped_lines, unreadable, r))
        return discard(zw.failed ? "压缩包写入失败：" + zw.error : "已取消归档");
    // Nothing packed: unreadable == 0 means every file was missing; otherwise some existed but
    // none could be read.
    if (r.file_count == 0) return discard(unreadable == 0 ? kArchiveAllGone : kArchiveNoneRead);

    // From here on the archive completes; a stop request is no longer read.
    std::string top = n.safe + "/";
    // The archive's digest cannot be inside the archive, so this copy points to the checksum file
    // instead.
    std::string md = build_manifest_md(db, course, rows, zip_name,
                                       "(见压缩包内 SHA256校验.txt，另存 " + n.stamp + " 版)", skipped_lines);
    std::string csv = build_manifest_csv(course, rows);
    std::string html = build_manifest_html(course, rows);
    std::string sums = build_sha256_list(course, rows, n.safe);
    // Adding text fails only when writing does, and that ends the archive.
    if (!zw.add_text(top + "材料清单.md", md) || !zw.add_text(top + "材料清单.csv", csv) ||
        !zw.add_text(top + "材料清单.html", html) || !zw.add_text(top + "SHA256校验.txt", sums) || !zw.close())
        return discard("压缩包写入失败：" + zw.error);

    // Reached only when all four adds and close succeeded: the adds short-circuit at the first
    // failure, and every earlier return leaves the destructor to delete the file.
    unfinished.keep = true;
    r.zip_sha256 = zw.sha256;
    // Rebuilt with the archive's digest for the copy written beside it.
    md = build_manifest_md(db, course, rows, zip_name, r.zip_sha256, skipped_lines);
    r.ok = true;
    r.zip_path = zip_path;
    r.md_path = manifest_path(out_dir, n, ".md");
    r.csv_path = manifest_path(out_dir, n, ".csv");
    r.html_path = manifest_path(out_dir, n, ".html");
    r.sha_path = path_join(out_dir, u16(n.safe + "_SHA256_" + n.stamp + ".txt"));

    // The four side files follow the naming of manifest_path, and the checksum list has its own
    // "_SHA256_" name.
    write_side_file(r.md_path, md, "材料清单.md 写入失败", r);
    write_side_file(r.csv_path, csv, "材料清单.csv 写入失败", r);
    write_side_file(r.html_path, html, "材料清单.html 写入失败", r);
    write_side_file(r.sha_path, sums, "SHA-256 校验清单写入失败", r);

    if (log) log("归档完成：" + zip_name + "（" + format_size(zw.total) + "）");
    return r;
}

bool export_manifests(Database& db, const Course& course, const std::wstring& out_dir,
                      std::wstring& md_path, std::wstring& csv_path, std::wstring& html_path,
                      std::string& error) {
    std::vector<FileRow> files = db.list_files(course.id, "");
    if (files.empty()) {
        error = kExportNoFiles;
        return false;
    }
    Names n = names_for(course);
    md_path = manifest_path(out_dir, n, ".md");
    csv_path = manifest_path(out_dir, n, ".csv");
    html_path = manifest_path(out_dir, n, ".html");
    const std::pair<const std::wstring*, std::string> docs[] = {
        {&md_path, build_manifest_md(db, course, files, "", "")},
        {&csv_path, build_manifest_csv(course, files)},
        {&html_path, build_manifest_html(course, files)},
    };
    // When manifest i fails, manifests 0 … i are deleted, including the one just tried: a failed
    // CSV removes the Markdown file too.
    for (size_t i = 0; i < 3; ++i) {
        if (write_file_text(*docs[i].first, docs[i].second)) continue;
        // Three manifests or none: a half export would pass for a whole one.
        for (size_t k = 0; k <= i; ++k) os::delete_file(*docs[k].first);
        error = "清单写入失败（空间不足或路径无权限）：" + u8(path_filename(*docs[i].first));
        return false;
    }
    // error is cleared only on success.
    error.clear();
    return true;
}

std::string archive_mkdir_failed_text(const std::wstring& folder) {
    return "无法创建输出目录：" + u8(folder);
}

// Only the archive's file name, without its folder.
std::string archive_done_log(const ArchiveResult& r) { return "归档完成：" + u8(path_filename(r.zip_path)); }

std::string archive_error_log(const std::string& error) { return "[错误] " + error; }

// Empty when nothing was skipped, so the caller can leave the line out.
std::string archive_skipped_line(const ArchiveResult& r) {
    if (r.skipped.empty()) return {};
    return "已跳过 " + std::to_string(r.skipped.size()) + " 个文件（已不存在或无法读取）：";
}

std::string archive_done_text(const ArchiveResult& r) {
    // A long list would push the question off the screen.
    constexpr size_t kShown = 10;
    std::string skipped;
    if (!r.skipped.empty()) {
        skipped = archive_skipped_line(r) + "\n";
        // At most ten paths are listed; with 12 skipped, ten lines follow and one more points to
        // the Markdown manifest.
        for (size_t i = 0; i < r.skipped.size() && i < kShown; ++i) skipped += "· " + r.skipped[i] + "\n";
        if (r.skipped.size() > kShown) skipped += "· …（详见材料清单.md）\n";
    }
    // The archive digest is cut to its first 40 characters and followed by an ellipsis.
    return "归档完成！\n\n压缩包：" + u8(path_filename(r.zip_path)) + "\n文件数：" +
           std::to_string(r.file_count) + " 个（" + format_size(r.total_bytes) + "）\n" + skipped +
           "SHA-256：" + r.zip_sha256.substr(0, 40) + "…\n\n" +
           "已同时生成：\n· 材料清单.md\n· 材料清单.csv\n· 材料清单.html\n· SHA256 校验清单\n\n" +
           "是否打开所在文件夹？";
}

std::string export_done_log(const std::wstring& folder) { return "清单已导出到：" + u8(folder); }
