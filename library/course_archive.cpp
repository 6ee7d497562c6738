#include "library/course_archive.h"

#include "archive/zipwriter.h"
#include "core/os.h"
#include "core/sha256.h"
#include "core/util.h"
#include "library/manifest.h"

namespace {

// Deletes the archive on every way out (a stop, a failure, an exception)
// but the successful one.
struct UnfinishedFile {
    std::wstring path;
    bool keep = false;
    ~UnfinishedFile() {
        if (!keep) os::delete_file(path);
    }
};

struct Names {
    std::string safe;
    std::string stamp;
};

Names names_for(const Course& course) { return {archive_safe_name(course.name), stamp_compact()}; }

std::string entry_name(const std::string& safe, const std::string& rel_path) {
    return sanitize_rel_path(safe + "/" + rel_path);
}

std::wstring manifest_path(const std::wstring& out_dir, const Names& n, const char* ext) {
    return path_join(out_dir, u16(n.safe + "_材料清单_" + n.stamp + ext));
}

// Adds the course files that are still there; warnings for the others.
// False when stopped.
bool add_course_files(ZipWriter& zw, const Course& course, const std::vector<FileRow>& files,
                      const std::string& safe, const std::atomic<bool>& cancel, const LogFn& log,
                      ArchiveResult& r) {
    std::wstring root = u16(course.root_path);
    size_t n = files.size();
    for (size_t i = 1; i <= n; ++i) {
        if (cancel.load()) return false;
        const FileRow& f = files[i - 1];
        std::wstring full = path_join(root, u16(f.rel_path));
        if (!file_exists(full)) {
            r.warnings.push_back("文件已不存在，跳过：" + f.rel_path);
            continue;
        }
        if (zw.add_file(entry_name(safe, f.rel_path), full)) {
            r.file_count++;
            r.total_bytes += static_cast<uint64_t>(f.size);
        } else {
            r.warnings.push_back(zw.error);
        }
        if (i % 20 == 1 && log)
            log("打包进度 " + std::to_string(i) + "/" + std::to_string(n) + " …");
    }
    return true;
}

void write_side_file(const std::wstring& path, const std::string& text, const char* warning,
                     ArchiveResult& r) {
    if (!write_file_text(path, text)) r.warnings.push_back(warning);
}

}  // namespace

std::string archive_safe_name(const std::string& course_name) {
    std::string s = course_name;
    for (char& c : s)
        if (c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
            c == '\\' || c == '|')
            c = '_';
    return s;
}

std::string build_sha256_list(const Course& course, const std::vector<FileRow>& rows,
                              const std::string& safe_name) {
    std::string o = "# SHA-256 校验清单\n# 课程：" + course.name + "\n# 生成时间：" + now_stamp() + "\n";
    for (const FileRow& f : rows)
        if (!f.sha256.empty()) o += f.sha256 + "  " + entry_name(safe_name, f.rel_path) + "\n";
    return o;
}

ArchiveResult archive_course(Database& db, const Course& course, const std::wstring& out_dir,
                             const std::atomic<bool>& cancel, const LogFn& log) {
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
    if (!zw.open(zip_path)) {
        unfinished.keep = true;  // not ours: whatever stands there stays
        r.error = zw.error.empty() ? "无法创建压缩包" : zw.error;
        return r;
    }
    auto discard = [&](const std::string& error) {
        zw.close();
        r.error = error;
        return r;
    };
    if (!add_course_files(zw, course, files, n.safe, cancel, log, r)) return discard("已取消归档");
    if (r.file_count == 0) return discard("所有文件都已不存在，归档已取消。");

    // From here on the archive completes; a stop request is no longer read.
    std::string top = n.safe + "/";
    std::string md = build_manifest_md(db, course, files, zip_name,
                                       "(见压缩包内 SHA256校验.txt，另存 " + n.stamp + " 版)");
    std::string csv = build_manifest_csv(course, files);
    std::string html = build_manifest_html(course, files);
    std::string sums = build_sha256_list(course, files, n.safe);
    bool listed = zw.add_text(top + "材料清单.md", md);
    listed = zw.add_text(top + "材料清单.csv", csv) && listed;
    listed = zw.add_text(top + "材料清单.html", html) && listed;
    listed = zw.add_text(top + "SHA256校验.txt", sums) && listed;
    if (!listed) r.warnings.push_back("清单条目写入压缩包失败：" + zw.error);

    if (!zw.close()) return discard("压缩包写入失败：" + zw.error);

    unfinished.keep = true;
    r.zip_sha256 = sha256_file(zip_path);
    md = build_manifest_md(db, course, files, zip_name, r.zip_sha256);
    r.ok = true;
    r.zip_path = zip_path;
    r.md_path = manifest_path(out_dir, n, ".md");
    r.csv_path = manifest_path(out_dir, n, ".csv");
    r.html_path = manifest_path(out_dir, n, ".html");
    r.sha_path = path_join(out_dir, u16(n.safe + "_SHA256_" + n.stamp + ".txt"));

    write_side_file(r.md_path, md, "材料清单.md 写入失败", r);
    write_side_file(r.csv_path, csv, "材料清单.csv 写入失败", r);
    write_side_file(r.html_path, html, "材料清单.html 写入失败", r);
    write_side_file(r.sha_path, sums, "SHA-256 校验清单写入失败", r);

    if (log) log("归档完成：" + zip_name + "（" + format_size(zw.total) + "）");
    return r;
}

bool export_manifests(Database& db, const Course& course, const std::wstring& out_dir,
                      std::wstring& md_path, std::wstring& csv_path, std::wstring& html_path) {
    std::vector<FileRow> files = db.list_files(course.id, "");
    if (files.empty()) return false;
    Names n = names_for(course);
    md_path = manifest_path(out_dir, n, ".md");
    csv_path = manifest_path(out_dir, n, ".csv");
    html_path = manifest_path(out_dir, n, ".html");
    bool ok = write_file_text(md_path, build_manifest_md(db, course, files, "", ""));
    ok = write_file_text(csv_path, build_manifest_csv(course, files)) && ok;
    ok = write_file_text(html_path, build_manifest_html(course, files)) && ok;
    return ok;
}

std::string archive_mkdir_failed_text(const std::wstring& folder) {
    return "无法创建输出目录：" + u8(folder);
}

std::string archive_done_log(const ArchiveResult& r) { return "归档完成：" + u8(path_filename(r.zip_path)); }

std::string archive_error_log(const std::string& error) { return "[错误] " + error; }

std::string archive_done_text(const ArchiveResult& r) {
    return "归档完成！\n\n压缩包：" + u8(path_filename(r.zip_path)) + "\n文件数：" +
           std::to_string(r.file_count) + " 个（" + format_size(r.total_bytes) + "）\n" +
           "SHA-256：" + r.zip_sha256.substr(0, 40) + "…\n\n" +
           "已同时生成：\n· 材料清单.md\n· 材料清单.csv\n· 材料清单.html\n· SHA256 校验清单\n\n" +
           "是否打开所在文件夹？";
}

std::string export_done_log(const std::wstring& folder) { return "清单已导出到：" + u8(folder); }
