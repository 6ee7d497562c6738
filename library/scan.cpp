#include "library/scan.h"

#include <map>
#include <set>

#include "core/os.h"
#include "core/sha256.h"
#include "core/util.h"
#include "library/categories.h"

namespace {

void say(const LogFn& log, const std::string& line) {
    if (log) log(line);
}

// The walk joins names to the root without its trailing separators, so they
// do not count towards the part that is cut off.
std::string relative_to(const std::wstring& path, const std::wstring& root) {
    size_t i = root.size();
    while (i > 0 && (root[i - 1] == L'\\' || root[i - 1] == L'/')) --i;
    while (i < path.size() && (path[i] == L'\\' || path[i] == L'/')) ++i;
    return u8(path.substr(i));
}

// A record whose file did not turn up in the walk is kept when the file is
// still there after all (a sub-folder that could not be listed, hidden or too
// deep): only records of files that are really gone are removed. A seen path
// that differs only in ASCII case is the same file renamed, so its old record goes.
bool still_there(const std::wstring& root, const std::string& rel,
                 const std::set<std::string>& seen_lower) {
    if (seen_lower.count(lower_ascii(rel))) return false;
    return file_exists(path_join(root, u16(rel)));
}

}  // namespace

std::string file_digest(const std::wstring& path, uint64_t size) {
    if (size < 1 || size > kMaxDigestSize) return {};
    return sha256_file(path);
}

ScanStats scan_course(Database& db, const Course& course, const std::atomic<bool>& stop,
                      const LogFn& log) {
    ScanStats st;
    std::wstring root = u16(course.root_path);
    if (!dir_exists(root)) {
        say(log, "[错误] 课程目录不存在：" + course.root_path);
        return st;
    }
    std::vector<std::wstring> paths;
    list_files_recursive(root, paths, 32);
    const size_t n = paths.size();
    say(log, "扫描到 " + std::to_string(n) + " 个文件，开始同步…");

    std::vector<FileRow> stored = db.list_files(course.id, "");
    std::map<std::string, const FileRow*> known;
    for (const FileRow& f : stored) known[f.rel_path] = &f;
    std::set<std::string> seen;
    std::set<std::string> seen_lower;

    for (size_t i = 0; i < n; ++i) {
        if (stop) {
            say(log, "[中止] 扫描已取消");
            break;
        }
        const std::wstring& path = paths[i];
        std::string rel = relative_to(path, root);
        seen.insert(rel);
        seen_lower.insert(lower_ascii(rel));

        os::FileInfo info = os::file_info(path);
        if (info.exists && !info.is_dir) {
            FileRow row;
            row.course_id = course.id;
            row.rel_path = rel;
            row.name = u8(path_filename(path));
            row.ext = u8(path_ext(path));
            row.size = static_cast<int64_t>(info.size);
            row.mtime = info.mtime;
            auto it = known.find(rel);
            if (it != known.end() && it->second->size == row.size && it->second->mtime == row.mtime) {
                ++st.unchanged;
            } else if (it != known.end()) {
                const FileRow& old = *it->second;
                row.category = old.category;
                row.status = old.status;
                row.tags = old.tags;
                row.sha256 = file_digest(path, info.size);
                if (row.sha256.empty()) row.sha256 = old.sha256;
                if (db.upsert_file(row)) ++st.updated;
            } else {
                row.category = suggest_category(rel, row.name, row.ext);
                row.tags = detect_version_tag(row.name);
                row.sha256 = file_digest(path, info.size);
                if (db.upsert_file(row)) ++st.added;
            }
            if (i % 50 == 0)
                say(log, "已同步 " + std::to_string(i + 1) + "/" + std::to_string(n) + " …");
        }
    }

    if (stop) {
        say(log, "[中止] 已跳过\"清理失效记录\"，库里的数据保持不变");
    } else {
        for (const FileRow& f : stored) {
            if (seen.count(f.rel_path) || still_there(root, f.rel_path, seen_lower)) continue;
            db.delete_file(f.id);
            ++st.removed;
        }
    }
    say(log, "扫描完成：新增 " + std::to_string(st.added) + "，更新 " + std::to_string(st.updated) +
                 "，移除 " + std::to_string(st.removed) + "，无变化 " + std::to_string(st.unchanged));
    return st;
}
