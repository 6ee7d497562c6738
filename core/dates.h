// Times as the application writes them: local dates and stamps from Unix
// seconds, and a typed date read back.
#pragma once

#include <cstdint>
#include <string>

std::string format_time(int64_t t);
std::string format_date(int64_t t);
std::string now_stamp();
std::string today_str();
std::string stamp_compact();
int64_t parse_date(const std::string& text);
