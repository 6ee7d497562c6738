/*
 * Parses a leading signed decimal integer as atoi does, saturating at the int limits instead of
 * overflowing.
 */
#include "library/text_input.h"

#include <climits>
#include <cstdint>

#include "core/ascii.h"

int leading_int(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && is_space(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        // Capping just past INT_MAX + 1 keeps the int64 small and still lets "-2147483648" map
        // exactly to INT_MIN.
        if (v > static_cast<int64_t>(INT_MAX) + 1) break;
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}
