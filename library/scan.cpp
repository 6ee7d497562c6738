#include "library/scan.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/files.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/sha256.h"
#include "core/strings.h"
#include "core/utf.h"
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
                 const std::unordered_set<std::string>& seen_lower) {
    if (seen_lower.count(lower_ascii(rel))) return false;
    return file_exists(path_join(root, u16(rel)));
}

}  // namespace

std::string file_digest(const std::wstring& path, uint64_t size) {
    if (size < 1 || size > kMaxDigestSize) return {};
    return sha256_file(path);
}

void RecordGroup::add(FileRow row, bool update) {
    if (rows.empty()) first = std::chrono::steady_clock::now();
    rows.push_back(std::move(row));
    known.push_back(update);
}

bool RecordGroup::due() const {
    return !rows.empty() && (rows.size() >= 256 || std::chrono::steady_clock::now() - first >= std::chrono::seconds(1));
}

GroupWritten write_group(Database& db, RecordGroup& group, const LogFn& log) {
    GroupWritten w;
    std::vector<std::string> errors;
    db.upsert_files(group.rows, errors);
    for (size_t i = 0; i < group.rows.size(); ++i) {
        if (!errors[i].empty()) {
            ++w.failed;
            say(log, "[错误] 无法记录：" + group.rows[i].rel_path + "（" + errors[i] + "）");
        } else if (group.known[i]) {
            ++w.updated;
        } else {
            ++w.added;
        }
    }
    group.rows.clear();
    group.known.clear();
    return w;
}

ScanStats scan_course(Database& db, const Course& course, const std::atomic<bool>& stop,
                      const LogFn& log) {
    ScanStats st;
    std::wstring root = u16(course.root_path);
    if (!dir_exists(root)) {
        say(log, "[错误] 课程目录不存在：" + course.root_path);
        return st;
    }
    // The listing gives each file's size and time: an unchanged file costs
    // no query of its own.
    std::vector<FoundFile> found;
    walk_files(root, found, 32);
    const size_t n = found.size();
    say(log, "扫描到 " + std::to_string(n) + " 个文件，开始同步…");

    std::vector<FileStamp> stored = db.list_file_stamps(course.id);
    // Keyed by views into stored, which stays as it is from here on.
    std::unordered_map<std::string_view, size_t> by_path;
    by_path.reserve(stored.size());
    for (size_t k = 0; k < stored.size(); ++k) by_path.emplace(stored[k].rel_path, k);
    std::vector<bool> seen(stored.size(), false);
    auto synced = [&](size_t i) {
        if (i % 50 == 0) say(log, "已同步 " + std::to_string(i + 1) + "/" + std::to_string(n) + " …");
    };

    RecordGroup group;
    auto write = [&] {
        const GroupWritten w = write_group(db, group, log);
        st.added += w.added;
        st.updated += w.updated;
    };
    for (size_t i = 0; i < n; ++i) {
        if (stop) {
            say(log, "[中止] 扫描已取消");
            break;
        }
        const FoundFile& file = found[i];
        std::string rel = relative_to(file.path, root);
        auto it = by_path.find(rel);
        const FileStamp* old = nullptr;
        if (it != by_path.end()) {
            seen[it->second] = true;
            old = &stored[it->second];
        }
        const int64_t size = static_cast<int64_t>(file.size);
        if (old && old->size == size && old->mtime == file.mtime) {
            ++st.unchanged;
            synced(i);
            continue;
        }
        if (group.due()) write();
        FileRow row;
        row.course_id = course.id;
        row.rel_path = std::move(rel);
        row.name = u8(path_filename(file.path));
        row.ext = u8(path_ext(file.path));
        row.size = size;
        row.mtime = file.mtime;
        // A changed file whose digest cannot be taken (too large, locked)
        // loses the old one: it no longer vouches for the content.
        row.sha256 = file_digest(file.path, file.size);
        // For a new record; a known one keeps its category, status and tags,
        // which the upsert leaves as they are.
        row.category = suggest_category(row.rel_path, row.name, row.ext);
        row.tags = detect_version_tag(row.name);
        group.add(std::move(row), old != nullptr);
        synced(i);
    }
    if (!group.rows.empty()) write();

    if (stop) {
        say(log, "[中止] 已跳过\"清理失效记录\"，库里的数据保持不变");
    } else {
        std::unordered_set<std::string> seen_lower;
        if (std::find(seen.begin(), seen.end(), false) != seen.end())
            for (const FoundFile& f : found) seen_lower.insert(lower_ascii(relative_to(f.path, root)));
        std::vector<int64_t> gone;
        for (size_t k = 0; k < stored.size(); ++k)
            if (!seen[k] && !still_there(root, stored[k].rel_path, seen_lower)) gone.push_back(stored[k].id);
        st.removed = static_cast<int>(db.delete_files(gone));
    }
    say(log, "扫描完成：新增 " + std::to_string(st.added) + "，更新 " + std::to_string(st.updated) +
                 "，移除 " + std::to_string(st.removed) + "，无变化 " + std::to_string(st.unchanged));
    return st;
}
