// Which file extensions (lower case, without the dot) hold text the
// library reads.
#pragma once

#include <string>

bool is_text_ext(const std::string& ext);
// Pictures have no text of their own; the index reads them through the recogniser.
bool is_picture_ext(const std::string& ext);
bool is_indexable_ext(const std::string& ext);
