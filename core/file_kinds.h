// Which file extensions (lower case, without the dot) hold text the
// library reads.
#pragma once

#include <string>

bool is_text_ext(const std::string& ext);
bool is_indexable_ext(const std::string& ext);
