/*
 * Reads and writes week expressions as masks in which bit w-1 stands for week w, for weeks 1 to
 * 30, and provides small text helpers the sheet parser shares. A week text is split at list
 * separators into terms. Each term loses its trailing 周 and any odd/even marker, and its single
 * number or range then sets bits, filtered by parity. weeks_to_text turns a mask back into
 * comma-separated runs, and is_week_line decides whether a cell line is a week expression at all.
 */
#include "timetable/weeks.h"

#include <algorithm>
#include <climits>

#include "core/ascii.h"
#include "core/utf.h"

namespace tt {

namespace {

// Range signs inside a week term: ASCII hyphen and tilde, en and em dashes, and the full-width
// hyphen.
bool is_range_sign(wchar_t c) {
    return c == L'-' || c == L'~' || c == 0x2013 || c == 0x2014 || c == 0xFF0D;
}

// Separators between week terms: space, ASCII and full-width commas and semicolons, and the
// ideographic comma.
bool is_list_sep(wchar_t c) {
    return c == L' ' || c == L',' || c == L';' || c == 0x3001 || c == 0xFF0C || c == 0xFF1B;
}

// The week line of a cell allows no semicolons, although expressions may hold them.
bool is_line_sep(wchar_t c) { return c == L' ' || c == L',' || c == 0xFF0C || c == 0x3001; }

enum class Parity { all, odd, even };

// One term of a week expression with its decoration taken off: a trailing
// "周" and an odd/even marker ("(单)", "（双周）", "单周", "双"). False when
// a bracketed tail is not such a marker.
bool undecorate_term(std::wstring& term, Parity& parity) {
    // A closing bracket must pair with an opening one whose inner text, once 周 and blanks are
    // removed, is exactly 单 or 双. So "1-15(单周)" leaves "1-15" with odd parity, while "1-15(A)" is
    // refused.
    parity = Parity::all;
    strip_week_decoration(term);
    if (term.empty()) return true;
    wchar_t last = term.back();
    if (last == L')' || last == 0xFF09) {
        size_t open = term.find_last_of(L"(\xFF08");
        if (open == std::wstring::npos) return false;
        std::wstring inner = term.substr(open + 1, term.size() - open - 2);
        strip_week_decoration(inner);
        if (inner == L"单") parity = Parity::odd;
        else if (inner == L"双") parity = Parity::even;
        else return false;
        term.resize(open);
    } else if (last == L'单' || last == L'双') {
        parity = last == L'单' ? Parity::odd : Parity::even;
        term.pop_back();
    } else {
        return true;
    }
    // Stripping again removes a 周 that stood before the marker, as in "1-15周(单)".
    strip_week_decoration(term);
    return true;
}

uint32_t term_mask(std::wstring term) {
    Parity parity;
    if (!undecorate_term(term, parity) || term.empty()) return 0;
    size_t sign = 0;
    while (sign < term.size() && !is_range_sign(term[sign])) sign++;
    std::wstring lo_text = term.substr(0, sign);
    std::wstring hi_text = sign < term.size() ? term.substr(sign + 1) : std::wstring();
    if (!all_digits(lo_text)) return 0;
    int lo = wtoi(lo_text);
    int hi = lo;
    if (!hi_text.empty()) {
        if (!all_digits(hi_text)) return 0;
        hi = wtoi(hi_text);
    }
    // A reversed range such as "16-3" is swapped, and weeks below 1 or above 30 are cut off.
    // Example "1-7单" sets weeks 1, 3, 5 and 7, that is bits 0, 2, 4 and 6.
    if (lo > hi) std::swap(lo, hi);
    uint32_t mask = 0;
    for (int w = lo < 1 ? 1 : lo; w <= hi && w <= 30; w++) {
        if (parity == Parity::odd && w % 2 == 0) continue;
        if (parity == Parity::even && w % 2 == 1) continue;
        mask |= 1u << (w - 1);
    }
    return mask;
}

int digit_value(const std::wstring& s) {
    static const std::wstring kDigits = L"零一二三四五六七八九";
    // The value is the character's position in the numeral list; anything other than a single
    // listed character gives -1.
    if (s.size() != 1) return -1;
    size_t pos = kDigits.find(s[0]);
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

}  // namespace

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t' || c == 0x3000; }

std::vector<TimeSlot> default_slots() {
    std::vector<TimeSlot> out;
    // Each default period is copied in the order of kDefaultSlots, with its texts converted to
    // UTF-8.
    for (const DefaultSlot& d : kDefaultSlots) {
        TimeSlot s;
        s.slot = d.slot;
        s.name = u8(d.name);
        s.start = u8(d.start);
        s.end = u8(d.end);
        out.push_back(s);
    }
    return out;
}

int wtoi(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && is_space(text[i])) i++;
    bool neg = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) neg = text[i++] == L'-';
    long long v = 0;
    for (; i < text.size() && is_digit(text[i]); i++) {
        v = v * 10 + (text[i] - L'0');
        // The value saturates at INT_MAX + 1, so a long digit run cannot overflow and
        // "-2147483648" still comes out exact. A positive result is then capped at INT_MAX.
        // Parsing stops at the first non-digit, and text with no digits gives 0.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (neg) return static_cast<int>(-v);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

void strip_week_decoration(std::wstring& text) {
    while (!text.empty() && (text.back() == L'周' || is_blank(text.back()))) text.pop_back();
    size_t lead = 0;
    while (lead < text.size() && is_blank(text[lead])) lead++;
    text.erase(0, lead);
}

uint32_t parse_weeks(const std::wstring& text) {
    uint32_t mask = 0;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); i++) {
        if (i < text.size() && !is_list_sep(text[i])) continue;
        // Terms that fail to parse add no bits. So "1-8,10-16双" gives weeks 1–8 and 10, 12, 14,
        // 16, and text with no valid term gives 0.
        if (i > start) mask |= term_mask(text.substr(start, i - start));
        start = i + 1;
    }
    return mask;
}

std::wstring weeks_to_text(uint32_t mask) {
    std::wstring out;
    for (int w = 1; w <= 30; w++) {
        if (!week_in_bits(mask, w)) continue;
        // Each run of consecutive set weeks becomes "a-b", and a single week just "a". Runs are
        // joined by ASCII commas, and mask 0 gives empty text; weeks 1–8, 10 and 12 give
        // "1-8,10,12".
        int end = w;
        while (end < 30 && week_in_bits(mask, end + 1)) end++;
        if (!out.empty()) out += L',';
        out += std::to_wstring(w);
        if (end > w) out += L'-' + std::to_wstring(end);
        w = end;
    }
    return out;
}

bool week_in_bits(uint32_t mask, int week) {
    return week >= 1 && week <= 30 && (mask >> (week - 1)) & 1u;
}

bool is_week_line(const std::wstring& text) {
    std::wstring s = text;
    strip_week_decoration(s);
    if (s.empty()) return false;
    bool digit = false;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); i++) {
        // Terms split only at spaces, commas and the ideographic comma. Each term, without its
        // decoration, must hold only digits and range signs, and the whole line needs at least one
        // digit: "1-16周" qualifies, "A101" does not.
        if (i < s.size() && !is_line_sep(s[i])) continue;
        std::wstring term = s.substr(start, i - start);
        start = i + 1;
        Parity parity;
        if (!undecorate_term(term, parity)) return false;
        for (wchar_t c : term) {
            if (is_digit(c)) digit = true;
            else if (!is_range_sign(c)) return false;
        }
    }
    return digit;
}

bool grab_field(const std::wstring& text, const std::wstring& label, std::wstring& out) {
    size_t pos = text.find(label);
    if (pos == std::wstring::npos) return false;
    size_t i = pos + label.size();
    while (i < text.size() && (is_blank(text[i]) || text[i] == L':' || text[i] == 0xFF1A)) i++;
    if (i >= text.size()) return false;
    size_t end = i;
    while (end < text.size() && !is_blank(text[end])) end++;
    out = text.substr(i, end - i);
    return true;
}

int cn_number(const std::wstring& text) {
    if (text.empty()) return 0;
    if (all_digits(text)) return wtoi(text);
    size_t ten = text.find(L'十');
    if (ten == std::wstring::npos) {
        int d = digit_value(text);
        return d < 0 ? 0 : d;
    }
    // Around 十, an empty tens part counts as 1 and an empty units part as 0: "十二" is 12, "二十" is
    // 20, "二十三" is 23. An unknown character on either side counts as 0.
    std::wstring before = text.substr(0, ten), after = text.substr(ten + 1);
    int tens = before.empty() ? 1 : digit_value(before);
    int units = after.empty() ? 0 : digit_value(after);
    if (tens < 0) tens = 0;
    if (units < 0) units = 0;
    return tens * 10 + units;
}

}  // namespace tt
