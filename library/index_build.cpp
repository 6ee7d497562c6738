#include "library/index_build.h"

#include <vector>

#include "core/util.h"
#include "text/extract.h"

namespace {

constexpr uint64_t kMaxIndexedText = 2097152;

}  // namespace

int build_index(Database& db, const Course& course, const std::atomic<bool>& cancel,
                const IndexProgressFn& progress) {
    std::vector<FileRow> todo;
    for (FileRow& f : db.list_files(course.id, ""))
        if (f.indexed == 0 && is_indexable_ext(f.ext)) todo.push_back(std::move(f));
    const int total = static_cast<int>(todo.size());
    const std::wstring folder = u16(course.root_path);
    int indexed = 0, done = 0;
    for (const FileRow& f : todo) {
        if (cancel.load()) break;
        ++done;
        ExtractResult r = index_text(path_join(folder, u16(f.rel_path)), f.ext);
        if (r.ok) {
            if (db.index_doc(f.id, f.name, r.text)) {
                db.set_file_indexed(f.id, true, "");
                ++indexed;
            } else {
                db.set_file_indexed(f.id, false, "索引写入失败：" + db.err);
            }
        } else {
            db.set_file_indexed(f.id, false, r.note);
        }
        if (progress) progress(f.name, done, total);
    }
    return indexed;
}

ExtractResult index_text(const std::wstring& path, const std::string& ext) {
    ExtractResult r = extract_text(path, ext, kMaxIndexedText);
    if (r.ok && !r.text.empty()) return r;
    r.ok = false;
    if (r.note.empty()) r.note = "无可提取正文";
    return r;
}

bool index_progress_logged(int done, int total) { return done == 1 || done == total || done % 10 == 0; }

std::string index_progress_line(int done, int total, const std::string& name) {
    return "索引 (" + std::to_string(done) + "/" + std::to_string(total) + ")：" + name;
}

std::string index_done_line(int indexed) { return "全文索引完成，成功索引 " + std::to_string(indexed) + " 个文件"; }
