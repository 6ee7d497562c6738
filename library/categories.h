// The six material categories, the rule that suggests one for a file, and
// the version tags read from a file name. Pure functions: no disk, no database.
#pragma once

#include <string>
#include <vector>

// "课件", "作业", "草稿", "参考文献", "归档", "未分类"; one sub-folder each per course.
const std::vector<std::string>& category_list();

// rel_path may be empty (a file from outside the course): then only the name
// and the extension decide. ext is lower-case without the dot.
std::string suggest_category(const std::string& rel_path, const std::string& name,
                             const std::string& ext);

// "版本:final,版本:Final,…" for every pattern the name contains; empty if none.
std::string detect_version_tag(const std::string& name);
