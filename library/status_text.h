// The status bar's texts: the library statistics, the word a task leaves
// when it ends, and the shortening of a text to the width it has.
#pragma once

#include <functional>
#include <string>

#include "store/db.h"

// "课程 N ｜ 文件 N ｜ 已索引 N ｜ 共 <size>"
std::string library_stats_text(Database& db);

// What the status bar says when a task ends. A stopped task says so and how
// far it got (percent 0–99; below 0 when unknown); a failed one (last line
// "[错误] …") says "<label>失败：…"; a finished one repeats its last report
// line without a "[…] " tag, or says "<label>完成".
std::string task_end_text(const std::string& label, bool stopped, int percent, const std::string& last_line);

// The text as is when width(text) <= max_w, else its longest head that fits
// with "…" appended (never splitting a surrogate pair); "…" alone when
// nothing else fits.
std::wstring fit_with_ellipsis(const std::wstring& text, int max_w,
                               const std::function<int(const std::wstring&)>& width);
