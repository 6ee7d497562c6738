/*
 * Builds the status bar's strings: library counts from a single Database::stats call joined by
 * separators, a task's closing message chosen by whether it stopped and by its last report line,
 * and a bisection that shortens wide text to a width limit measured by a caller-supplied function.
 */
#include "library/status_text.h"

#include "core/strings.h"

std::string library_stats_text(Database& db) {
    int64_t courses = 0, files = 0, indexed = 0;
    uint64_t total = 0;
    db.stats(courses, files, indexed, total);
    return "课程 " + std::to_string(courses) + " ｜ 文件 " + std::to_string(files) + " ｜ 已索引 " +
           std::to_string(indexed) + " ｜ 共 " + format_size(total);
}

std::string task_end_text(const std::string& label, bool stopped, int percent, const std::string& last_line) {
    if (stopped) {
        std::string text = "已停止" + label;
        // Percent 100 or a negative percent adds nothing, so only a partial run shows progress.
        if (percent >= 0 && percent < 100) text += "（已完成 " + std::to_string(percent) + "%）";
        return text;
    }
    std::string line = trim(last_line);
    const std::string error_tag = "[错误] ";
    if (line.rfind(error_tag, 0) == 0) return label + "失败：" + trim(line.substr(error_tag.size()));
    if (!line.empty() && line[0] == '[') {
        size_t close = line.find("] ");
        // Only a tag closed by "] " is cut: "[3/5] done" becomes "done".
        if (close != std::string::npos) line = trim(line.substr(close + 2));
    }
    return line.empty() ? label + "完成" : line;
}

namespace {

bool is_low_surrogate(wchar_t c) { return sizeof(wchar_t) == 2 && c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::wstring fit_with_ellipsis(const std::wstring& text, int max_w,
                               const std::function<int(const std::wstring&)>& width) {
    if (width(text) <= max_w) return text;
    // The widths of growing heads only grow: the longest fitting head by bisection.
    size_t lo = 0, hi = text.size();
    while (lo < hi) {
        size_t mid = (lo + hi + 1) / 2;
        if (width(text.substr(0, mid) + L"…") <= max_w) lo = mid;
        else hi = mid - 1;
    }
    // If the first dropped unit is a low surrogate, its high half is dropped too, so a pair is
    // never split.
    if (lo > 0 && lo < text.size() && is_low_surrogate(text[lo])) --lo;
    return text.substr(0, lo) + L"…";
}
