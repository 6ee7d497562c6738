// The library statistics as the status bar shows them.
#pragma once

#include <string>

#include "store/db.h"

// "课程 N ｜ 文件 N ｜ 已索引 N ｜ 共 <size>"
std::string library_stats_text(Database& db);
