// Reading numbers out of what the user typed.
#pragma once

#include <string>

// The number at the start of s as atoi/_wtoi read it: leading ASCII blanks
// skipped, an optional sign, then digits; 0 when there is no number, and
// INT_MAX/INT_MIN when it does not fit.
int leading_int(const std::string& s);
