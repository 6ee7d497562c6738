#include "library/status_text.h"

#include "core/util.h"

std::string library_stats_text(Database& db) {
    int64_t courses = 0, files = 0, indexed = 0;
    uint64_t total = 0;
    db.stats(courses, files, indexed, total);
    return "课程 " + std::to_string(courses) + " ｜ 文件 " + std::to_string(files) + " ｜ 已索引 " +
           std::to_string(indexed) + " ｜ 共 " + format_size(total);
}
