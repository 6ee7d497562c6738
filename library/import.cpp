#include "library/import.h"

#include <set>

#include "core/files.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/sha256.h"
#include "core/strings.h"
#include "core/utf.h"
#include "library/categories.h"
#include "library/scan.h"

namespace {

// dest with "(n)" before its extension: name(2).txt.
std::wstring numbered_name(const std::wstring& dest, int n) {
    std::wstring fname = path_filename(dest);
    std::wstring ext = path_ext(fname);
    std::wstring name = (ext.empty() ? fname : fname.substr(0, fname.size() - ext.size() - 1)) + L"(" +
                        std::to_wstring(n) + L")";
    if (!ext.empty()) name += L"." + ext;
    return path_join(path_parent(dest), name);
}

void hash_chunk(void* ctx, const void* data, size_t n) { static_cast<Sha256Stream*>(ctx)->update(data, n); }

// Copies src to dest, or when that name is taken to the first free one of
// name(2) … name(998), never over a file; dest becomes the name used. The
// copy itself finds out whether a name is free, so no name is asked first.
bool copy_to_free_name(const std::wstring& src, std::wstring& dest, std::vector<uint8_t>& buf,
                       Sha256Stream& hash, os::FileInfo& copied) {
    const std::wstring first = dest;
    for (int n = 1; n <= 998; ++n) {
        if (n > 1) dest = numbered_name(first, n);
        bool taken = false;
        if (os::copy_file_new(src, dest, buf, hash_chunk, &hash, copied, &taken)) return true;
        if (!taken) return false;
    }
    return false;
}

// Adds (or takes away) a course of kImportsUnderWay; false when the setting
// cannot be written.
bool mark_under_way(Database& db, int64_t course_id, bool under_way) {
    const std::string id = std::to_string(course_id);
    std::string list;
    for (const std::string& item : split(db.get_setting(kImportsUnderWay, ""), ','))
        if (!item.empty() && item != id) list += (list.empty() ? "" : ",") + item;
    if (under_way) list += (list.empty() ? "" : ",") + id;
    return db.set_setting(kImportsUnderWay, list);
}

bool inside_folder(const std::wstring& path, const std::wstring& root) {
    return path.size() > root.size() && wcsnicmp_ascii(path, root, root.size()) == 0 &&
           path[root.size()] == L'\\';
}

}  // namespace

std::vector<std::wstring> expand_import_paths(const std::vector<std::wstring>& paths) {
    std::vector<std::wstring> files;
    for (const std::wstring& p : paths) {
        if (dir_exists(p))
            list_files_recursive(p, files, 32);
        else
            files.push_back(p);
    }
    return files;
}

ImportCounts import_files(Database& db, const std::vector<std::wstring>& files,
                          const Course& course, const std::atomic<bool>& stop, const LogFn& log,
                          const ProgressFn& progress) {
    ImportCounts c;
    // Marked before the first copy: a kill from here on leaves copies that
    // the next start records.
    if (!mark_under_way(db, course.id, true) && log) log("[错误] 无法记录导入状态：" + db.err.str());
    const std::wstring root = path_normalize(u16(course.root_path));
    const size_t n = files.size();
    // Kept from file to file: allocating (and zeroing) it per file cost more
    // than copying a small file.
    std::vector<uint8_t> buf(1 << 20);
    std::set<std::wstring> made_folders;
    RecordGroup group;
    auto write = [&] {
        const GroupWritten w = write_group(db, group, log);
        c.ok += w.added + w.updated;
        c.failed += w.failed;
    };
    for (size_t k = 0; k < n; ++k) {
        if (stop) {
            if (log) log("[停止] 导入已中止");
            break;
        }
        if (group.due()) write();
        const std::wstring& src = files[k];
        std::wstring fname = path_filename(src);
        std::string ext = u8(path_ext(src));
        std::string category = suggest_category("", u8(fname), ext);
        std::wstring srcn = path_normalize(src);
        std::wstring dest;
        std::string digest;
        os::FileInfo info;
        if (inside_folder(srcn, root)) {
            info = os::file_info(src);
            if (!info.exists || info.is_dir) {
                ++c.failed;
                continue;
            }
            dest = srcn;
            std::string rel = u8(srcn.substr(root.size() + 1));
            if (split(rel, '\\').size() >= 2) category = suggest_category(rel, u8(fname), ext);
            digest = file_digest(dest, info.size);
        } else {
            std::wstring folder = path_join(root, u16(category));
            if (made_folders.insert(folder).second) make_dirs(folder);
            dest = path_join(folder, fname);
            // The digest is taken on the way: each file is read once.
            Sha256Stream hash;
            if (!copy_to_free_name(src, dest, buf, hash, info)) {
                ++c.failed;
                // A full disk is the likely cause: the records waiting so far are
                // written now, in the room the removed partial copy leaves,
                // before later copies can take it.
                if (!group.rows.empty()) write();
                // A file gone or a folder is only counted, as before the copy.
                os::FileInfo there = os::file_info(src);
                if (there.exists && !there.is_dir && log) log("[错误] 无法复制：" + u8(fname));
                continue;
            }
            if (info.size >= 1 && info.size <= kMaxDigestSize) digest = hash.finish_hex();
        }

        FileRow row;
        row.course_id = course.id;
        size_t skip = root.size();
        while (skip < dest.size() && dest[skip] == L'\\') ++skip;
        row.rel_path = u8(dest.substr(skip));
        row.name = u8(path_filename(dest));
        row.ext = u8(path_ext(dest));
        row.category = category;
        row.tags = detect_version_tag(row.name);
        row.size = static_cast<int64_t>(info.size);
        row.mtime = info.mtime;
        row.sha256 = std::move(digest);
        group.add(std::move(row));
        if (progress && (k % 5 == 0 || k + 1 == n)) progress(static_cast<int>(100 * (k + 1) / n));
    }
    if (!group.rows.empty()) write();
    mark_under_way(db, course.id, false);
    if (log)
        log("导入完成：成功 " + std::to_string(c.ok) + "，失败 " + std::to_string(c.failed) +
            "（分类建议已自动应用）");
    return c;
}

int recover_imports(Database& db, const LogFn& log) {
    const std::string list = db.get_setting(kImportsUnderWay, "");
    if (list.empty()) return 0;
    int added = 0;
    const std::atomic<bool> no_stop{false};
    for (const std::string& item : split(list, ',')) {
        if (item.empty() || item.size() > 18 || item.find_first_not_of("0123456789") != std::string::npos) continue;
        const Course course = db.get_course(std::stoll(item));
        if (course.id == 0) continue;
        const ScanStats st = scan_course(db, course, no_stop, nullptr);
        added += st.added;
        if (log) log("[恢复] 上次导入未完成：课程「" + course.name + "」补记 " + std::to_string(st.added) + " 个文件");
    }
    db.set_setting(kImportsUnderWay, "");
    return added;
}
