// The format code is cut into sections, each section into tokens (literals,
// date and time fields, digit placeholders), and the value is written by the
// tokens of the section its sign picks. Rounding works on the decimal digits
// of the value, half away from zero, as spreadsheets round what they show.
#include "sheet/numfmt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ascii.h"

namespace numfmt {
namespace {

// literal: text written as is; digit: one placeholder, separator or exponent mark; date: a date or
// time field; general: the General keyword; text: the @ placeholder.
enum class Kind { literal, digit, date, general, text };

struct Token {
    Kind kind;
    std::string text;  // literal text, the placeholder character, or the date field ("yyyy", "mm", "[h]", ".00")
};

struct Section {
    std::vector<Token> tokens;
    bool cjk = false;  // a Chinese or Japanese locale prefix: month and weekday names in CJK
    bool has_date = false;
    // Set only by 0, # and ?; separators alone leave it false, and format then writes the
    // section's literals.
    bool has_digits = false;
};

// ASCII-only, so the bytes of UTF-8 characters pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Callers pass i < s.size(), so the subtraction cannot wrap.
bool starts_ci(std::string_view s, size_t i, std::string_view what) {
    if (s.size() - i < what.size()) return false;
    for (size_t k = 0; k < what.size(); ++k)
        if (lower(s[i + k]) != lower(what[k])) return false;
    return true;
}

// Sequence length from a UTF-8 lead byte; a stray continuation byte counts as one.
size_t utf8_len(unsigned char c) { return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// The sections of a code split at semicolons outside quotes, brackets and escapes.
std::vector<std::string_view> split_sections(std::string_view code) {
    std::vector<std::string_view> out;
    size_t start = 0;
    bool quoted = false, bracket = false;
    // A code like 0;"a;b" splits into 0 and "a;b", because the quoted semicolon is skipped.
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (bracket) {
            bracket = c != ']';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[') {
            bracket = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The escaped or padded byte is skipped. UTF-8 continuation bytes never equal ';', '"'
            // or '[', so skipping one byte is enough.
            ++i;
        } else if (c == ';') {
            out.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    // There is always at least one section: an empty code gives one empty section, and "0;" gives
    // two.
    out.push_back(code.substr(start));
    return out;
}

// A bracketed part: a locale and currency ("$¥-804"), an elapsed time field
// ("h", "mm"), or a colour or condition, which shows nothing.
void bracket_token(std::string_view inner, Section& sec) {
    // For "$¥-804", the symbol ¥ becomes a literal, and 0x804 has language bits 0x04, which sets
    // cjk.
    if (!inner.empty() && inner[0] == '$') {
        const size_t dash = inner.find('-');
        const std::string_view symbol = inner.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1);
        if (!symbol.empty()) sec.tokens.push_back({Kind::literal, std::string(symbol)});
        if (dash != std::string_view::npos) {
            const unsigned long lcid = std::strtoul(std::string(inner.substr(dash + 1)).c_str(), nullptr, 16);
            // The low 10 bits of the locale id are the primary language.
            const unsigned long lang = lcid & 0x3FF;
            sec.cjk = lang == 0x04 || lang == 0x11;
        }
        return;
    }
    if (inner.empty()) return;
    const char first = lower(inner[0]);
    // Colours and conditions start with other characters and show nothing. "[hh]" and "[H]" both
    // become "[h]", while "[hm]" is dropped.
    if (first != 'h' && first != 'm' && first != 's') return;
    for (char c : inner)
        if (lower(c) != first) return;
    sec.tokens.push_back({Kind::date, "[" + std::string(1, first) + "]"});
    sec.has_date = true;
}

constexpr std::string_view kCjkAmPm = "上午/下午";

Section tokenize(std::string_view s) {
    Section sec;
    // Adjacent literal pieces merge into one token, so later passes see whole runs.
    auto literal = [&](std::string_view t) {
        if (!sec.tokens.empty() && sec.tokens.back().kind == Kind::literal)
            sec.tokens.back().text += t;
        else
            sec.tokens.push_back({Kind::literal, std::string(t)});
    };
    auto date = [&](std::string t) {
        sec.tokens.push_back({Kind::date, std::move(t)});
        sec.has_date = true;
    };
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        const char lc = lower(c);
        if (c == '"') {
            // An unclosed quote takes the rest of the section.
            const size_t end = s.find('"', i + 1);
            literal(s.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
            i = end == std::string_view::npos ? s.size() : end + 1;
        } else if (c == '\\' && i + 1 == s.size()) {
            ++i;
        } else if (c == '\\') {
            const size_t n = utf8_len(static_cast<unsigned char>(s[i + 1]));
            literal(s.substr(i + 1, n));
            i += 1 + n;
        } else if (c == '_' && i + 1 < s.size()) {
            literal(" ");
            i += 1 + utf8_len(static_cast<unsigned char>(s[i + 1]));
        } else if (c == '*' && i + 1 < s.size()) {
            i += 1 + utf8_len(static_cast<unsigned char>(s[i + 1]));
        } else if (c == '[') {
            const size_t end = s.find(']', i);
            // An unclosed bracket ends tokenizing; the tokens read before it are kept.
            if (end == std::string_view::npos) break;
            bracket_token(s.substr(i + 1, end - i - 1), sec);
            i = end + 1;
        } else if (starts_ci(s, i, "general")) {
            sec.tokens.push_back({Kind::general, {}});
            i += 7;
        } else if (starts_ci(s, i, "am/pm")) {
            // A lowercase first letter picks the lowercase marker and anything else the uppercase
            // one, so "Am/pm" writes AM or PM.
            date(c == 'a' ? "am/pm" : "AM/PM");
            i += 5;
        } else if (starts_ci(s, i, "a/p")) {
            date(c == 'a' ? "a/p" : "A/P");
            i += 3;
        } else if (s.substr(i, kCjkAmPm.size()) == kCjkAmPm) {
            date(std::string(kCjkAmPm));
            i += kCjkAmPm.size();
        } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            sec.tokens.push_back({Kind::digit, std::string(s.substr(i, 2))});
            i += 2;
        } else if (lc == 'y' || lc == 'e' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's' ||
                   (lc == 'a' && i + 2 < s.size() && lower(s[i + 1]) == 'a' && lower(s[i + 2]) == 'a')) {
            size_t n = 1;
            while (i + n < s.size() && lower(s[i + n]) == lc) ++n;
            date(std::string(n, lc == 'e' ? 'y' : lc));
            i += n;
        } else if (c == '.' && sec.has_date && i + 1 < s.size() && s[i + 1] == '0') {
            size_t n = 1;
            while (i + n < s.size() && s[i + n] == '0') ++n;
            date(std::string(s.substr(i, n)));
            i += n;
        } else if (c == '0' || c == '#' || c == '?' || c == '.' || c == ',' || c == '/') {
            sec.tokens.push_back({Kind::digit, std::string(1, c)});
            sec.has_digits = sec.has_digits || c == '0' || c == '#' || c == '?';
            ++i;
        } else if (c == '@') {
            sec.tokens.push_back({Kind::text, {}});
            ++i;
        } else {
            // Anything else is literal, taken a whole UTF-8 character at a time.
            const size_t n = utf8_len(static_cast<unsigned char>(c));
            literal(s.substr(i, n));
            i += n;
        }
    }
    return sec;
}

// ---- numbers ----------------------------------------------------------

// |x| rounded half away from zero to `decimals` places, as the digits before
// and after the point ("0" when the integer part is zero). Works on the 15
// significant digits a spreadsheet keeps, so 2.675 rounds to 2.68.
void round_digits(double x, int decimals, std::string& int_part, std::string& frac_part) {
    // 2.675 prints as 2.67500000000000e+00, giving digits 267500000000000, exp10 0 and point 1.
    // With 2 decimals, keep is 3 and digits[3] is 5, so 267 becomes 268, giving int 2 and frac 68.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
    std::string digits;
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (is_digit(*p)) digits += *p;
    const int exp10 = std::atoi(std::strchr(buf, 'e') + 1);
    // digits[0] stands at 10^exp10; make the point sit after `point` digits.
    int point = exp10 + 1;
    // Values below 1 get leading zeros: 0.05 has exp10 -2, so one 0 is prepended and the point
    // sits before all digits.
    if (point < 0) {
        digits.insert(0, size_t(-point), '0');
        point = 0;
    }
    const size_t keep = size_t(point + decimals);
    if (digits.size() < keep) digits.append(keep - digits.size(), '0');
    // Only the first dropped digit decides. Ties go up, which is away from zero because the sign
    // was already removed.
    const bool up = digits.size() > keep && digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
        size_t k = keep;
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        if (k == 0) {
            digits.insert(digits.begin(), '1');
            ++point;
        } else {
            ++digits[k - 1];
        }
    }
    int_part = digits.substr(0, size_t(point));
    frac_part = digits.substr(size_t(point));
    // Leading zeros from padding are stripped; an all-zero integer part becomes "0".
    const size_t nz = int_part.find_first_not_of('0');
    int_part = nz == std::string::npos ? "0" : int_part.substr(nz);
}

std::string group_thousands(const std::string& digits) {
    std::string out;
    for (size_t k = 0; k < digits.size(); ++k) {
        // A comma goes before each digit that has a multiple of three digits after it: 1234567
        // becomes 1,234,567.
        if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
        out += digits[k];
    }
    return out;
}

// The integer digits under an integer pattern of placeholders, matched from
// the right: '0' forces a digit, '?' a space, '#' nothing; so a zero integer
// part shows only where forced.
std::string fill_integer(std::string digits, const std::string& pattern, bool grouping) {
    // A zero integer part is written only where the pattern forces it: 0.5 under #.00 shows .50.
    if (digits == "0") digits.clear();
    size_t spaces = 0;
    for (size_t j = digits.size(); j < pattern.size(); ++j) {
        const char pc = pattern[pattern.size() - 1 - j];
        if (pc == '0') {
            digits.insert(0, spaces, '0');
            digits.insert(digits.begin(), '0');
            spaces = 0;
        } else if (pc == '?') {
            ++spaces;
        }
    }
    return std::string(spaces, ' ') + (grouping ? group_thousands(digits) : digits);
}

// The decimals under a decimal pattern: trailing zeros dropped under '#',
// made spaces under '?'.
std::string fill_fraction(std::string digits, const std::string& pattern) {
    // digits has one character per pattern place, because round_digits was called with the
    // pattern's length; only trailing zeros under # or ? change. For example, 1.50 under 0.0#
    // gives 1.5.
    size_t n = digits.size();
    while (n > 0 && digits[n - 1] == '0' && pattern[n - 1] != '0') {
        if (pattern[n - 1] == '?') digits[n - 1] = ' ';
        else digits.erase(n - 1, 1);
        --n;
    }
    return digits;
}

struct NumberPattern {
    std::string int_pat, frac_pat, exp_pat;
    std::string exp_sign;  // "E+" or "E-"; empty without an exponent
    bool point = false, grouping = false, fraction = false;
    int percent = 0, scale = 0;  // each '%' multiplies by 100, each trailing ',' divides by 1000
};

NumberPattern read_pattern(const Section& sec) {
    NumberPattern p;
    std::string all;
    for (const Token& t : sec.tokens) {
        if (t.kind == Kind::digit) all += t.text;
        if (t.kind == Kind::literal)
            for (char c : t.text) p.percent += c == '%';
    }
    // A slash marks a fraction format, which number_text does not lay out and writes in General
    // form instead.
    p.fraction = all.find('/') != std::string::npos;
    const size_t e = all.find('E');
    std::string mant = all.substr(0, e);
    if (e != std::string::npos) {
        p.exp_sign = all.substr(e, 2);
        p.exp_pat = all.substr(e + 2);
    }
    // Commas right of the last placeholder of the integer part scale.
    const size_t dot = mant.find('.');
    std::string int_raw = mant.substr(0, dot);
    // In "#,##0," the trailing comma adds one to scale and the inner comma sets grouping, leaving
    // int_pat ###0.
    while (!int_raw.empty() && int_raw.back() == ',') {
        ++p.scale;
        int_raw.pop_back();
    }
    for (char c : int_raw) {
        if (c == ',') p.grouping = true;
        else p.int_pat += c;
    }
    if (dot != std::string::npos) {
        p.point = true;
        std::string frac_raw = mant.substr(dot + 1);
        while (!frac_raw.empty() && frac_raw.back() == ',') {
            ++p.scale;
            frac_raw.pop_back();
        }
        // Only placeholders survive in frac_pat, and its length sets the number of decimals
        // rounded.
        for (char c : frac_raw)
            if (c == '0' || c == '#' || c == '?') p.frac_pat += c;
    }
    return p;
}

std::string scientific(double x, const NumberPattern& p) {
    // When there are several integer places including #, the exponent steps by that count:
    // ##0.0E+0 turns 12345 into 12.3E+3.
    const int step = p.int_pat.size() > 1 && p.int_pat.find('#') != std::string::npos ? int(p.int_pat.size()) : 1;
    int e = x == 0 ? 0 : int(std::floor(std::log10(x)));
    e = int(std::floor(double(e) / step)) * step;
    std::string ip, fp;
    // A quotient that is not finite sends the value to General form.
    if (!std::isfinite(x / std::pow(10.0, e))) return general(x);
    round_digits(x / std::pow(10.0, e), int(p.frac_pat.size()), ip, fp);
    // A mantissa that rounds up to 10 shifts the exponent once and is rounded again: 9.999 under
    // 0.00E+00 gives 1.00E+01.
    if (step == 1 && ip.size() > 1) {  // 9.99 rounded up to 10.0
        ++e;
        round_digits(x / std::pow(10.0, e), int(p.frac_pat.size()), ip, fp);
    }
    std::string out = fill_integer(ip, p.int_pat.empty() ? "0" : p.int_pat, false);
    if (p.point) out += "." + fill_fraction(fp, p.frac_pat);
    out += 'E';
    // A minus always shows for negative exponents; a plus shows only with E+.
    if (e < 0) out += '-';
    else if (p.exp_sign == "E+") out += '+';
    std::string ed = std::to_string(std::abs(e));
    size_t min_digits = 0;
    for (char c : p.exp_pat) min_digits += c == '0';
    // The exponent is padded to as many digits as there are 0s after the E: 4 under E+00 gives 04.
    if (ed.size() < min_digits) ed.insert(0, min_digits - ed.size(), '0');
    return out + ed;
}

// The section's digits for |value|; literals stand where they are written,
// those inside the number after it.
std::string number_text(double value, const Section& sec) {
    const NumberPattern p = read_pattern(sec);
    if (p.fraction) return general(value);
    // Each % multiplies by 100 and each scaling comma divides by 1000: 0.125 under 0.0% gives
    // 12.5%, and 1234567 under #,##0, gives 1,235.
    double x = std::fabs(value) * std::pow(100.0, p.percent) / std::pow(1000.0, p.scale);
    if (!std::isfinite(x)) return general(value);
    std::string num;
    if (!p.exp_sign.empty()) {
        num = scientific(x, p);
    } else {
        std::string ip, fp;
        round_digits(x, int(p.frac_pat.size()), ip, fp);
        num = fill_integer(ip, p.int_pat, p.grouping);
        if (p.point) num += "." + fill_fraction(fp, p.frac_pat);
    }
    std::string before, after;
    bool seen = false;
    // Literals before the first digit token go before the number. All later literals, even those
    // between placeholders, go after it, so "¥"#,##0 writes ¥ first.
    for (const Token& t : sec.tokens) {
        if (t.kind == Kind::digit) seen = true;
        else if (t.kind == Kind::literal) (seen ? after : before) += t.text;
        else if (t.kind == Kind::general) (seen ? after : before) += general(x);
    }
    return before + num + after;
}

// ---- dates and times --------------------------------------------------

struct Civil {
    int64_t year;
    unsigned month, day;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
Civil civil_from_days(int64_t z) {
    // Shifts the epoch so that years start in March and a leap day ends the year; era is the
    // 400-year cycle. z 0 traces to doe 135080, yoe 369, doy 306, mp 10, month 1, day 1 and year
    // 1970.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {int64_t(yoe) + era * 400 + (m <= 2), m, d};
}

// Left-pads with zeros to width; a number wider than width is kept whole.
std::string pad(int64_t v, size_t width) {
    std::string s = std::to_string(v);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kCjkDays[] = {"日", "一", "二", "三", "四", "五", "六"};

// Whether the m field at token k means minutes: right after an hour or right
// before a second.
bool is_minute(const std::vector<Token>& tokens, size_t k) {
    // Only the nearest date field on each side counts. In h:mm and mm:ss the m is minutes, but
    // yyyy-mm-dd finds y before and d after, so it is the month.
    for (size_t j = k; j-- > 0;) {
        if (tokens[j].kind != Kind::date) continue;
        const char c = tokens[j].text[0] == '[' ? tokens[j].text[1] : tokens[j].text[0];
        if (c == 'h') return true;
        break;
    }
    for (size_t j = k + 1; j < tokens.size(); ++j) {
        if (tokens[j].kind != Kind::date) continue;
        const char c = tokens[j].text[0] == '[' ? tokens[j].text[1] : tokens[j].text[0];
        return c == 's';
    }
    return false;
}

std::string date_text(double value, const Section& sec, bool date1904) {
    // The 1904 system counts from 1462 days later; adding that turns its serials into the 1900
    // serials used below.
    if (date1904) value += 1462;
    // Negative serials and those at or above the upper bound are shown in General form.
    if (value < 0 || value >= 2958466) return general(value);
    // Round to the finest unit shown: whole seconds unless fractions are.
    int frac_digits = 0;
    bool ampm = false;
    for (const Token& t : sec.tokens) {
        if (t.kind != Kind::date) continue;
        if (t.text[0] == '.') frac_digits = std::max<int>(frac_digits, int(t.text.size()) - 1);
        if (t.text.find('/') != std::string::npos) ampm = true;
    }
    // Sub-seconds beyond three places are not kept; ticks are units of 10^-frac_digits seconds.
    frac_digits = std::min(frac_digits, 3);
    const int64_t per_second = int64_t(std::pow(10, frac_digits));
    // Rounding to ticks first lets carries run up into the date: 0.99999999 with whole seconds
    // makes 86400 ticks, which is day 1 at 0:00:00.
    const int64_t ticks = std::llround(value * 86400.0 * double(per_second));
    const int64_t days = ticks / (86400 * per_second);
    const int64_t sub = ticks % per_second;
    const int64_t secs_total = ticks / per_second;  // elapsed seconds from the serial's origin
    const int64_t sec_of_day = secs_total % 86400;
    const Civil cd = civil_from_days(days - 25569);  // 1899-12-30 is 25569 days before 1970-01-01
    const int64_t hour = sec_of_day / 3600, minute = sec_of_day / 60 % 60, second = sec_of_day % 60;
    // Serial 0 gives (0 + 6) % 7 = 6, which is Saturday in kDays.
    const int weekday = int((days + 6) % 7);

    std::string out;
    for (size_t k = 0; k < sec.tokens.size(); ++k) {
        const Token& t = sec.tokens[k];
        if (t.kind == Kind::literal) {
            out += t.text;
            continue;
        }
        if (t.kind == Kind::digit) {
            // Separators print, but number placeholders in a date section print nothing.
            out += t.text == "," || t.text == "/" || t.text == "." ? t.text : "";
            continue;
        }
        if (t.kind != Kind::date) continue;
        const std::string& f = t.text;
        const size_t n = f.size();
        // Elapsed fields use the total, not the time of day: 1.5 under [h]:mm gives 36:00.
        if (f == "[h]") out += pad(secs_total / 3600, 1);
        else if (f == "[m]") out += pad(secs_total / 60, 1);
        else if (f == "[s]") out += pad(secs_total, 1);
        else if (f[0] == '.') out += "." + pad(sub, size_t(frac_digits)).substr(0, n - 1);
        else if (f.find('/') != std::string::npos) {
            const bool pm = hour >= 12;
            if (f == "上午/下午") out += pm ? "下午" : "上午";
            else if (f.size() == 5) out += pm ? f.substr(3, 2) : f.substr(0, 2);
            else out += pm ? f.substr(2, 1) : f.substr(0, 1);
        } else if (f[0] == 'y') {
            // One or two y letters give two digits; more give four.
            out += n <= 2 ? pad(cd.year % 100, 2) : pad(cd.year, 4);
        } else if (f[0] == 'm' && n <= 2 && is_minute(sec.tokens, k)) {
            out += pad(minute, n);
        } else if (f[0] == 'm') {
            // With cjk, any m of three or more letters gives the number followed by 月. Otherwise
            // mmm gives a short name, mmmm the full name, and five or more the initial.
            if (n <= 2) out += pad(cd.month, n);
            else if (sec.cjk) out += std::to_string(cd.month) + "月";
            else if (n == 3) out += std::string(kMonths[cd.month - 1]).substr(0, 3);
            else if (n == 4) out += kMonths[cd.month - 1];
            else out += kMonths[cd.month - 1][0];
        } else if (f[0] == 'd') {
            if (n <= 2) out += pad(cd.day, n);
            else if (sec.cjk) out += std::string(n == 3 ? "周" : "星期") + kCjkDays[weekday];
            else if (n == 3) out += std::string(kDays[weekday]).substr(0, 3);
            else out += kDays[weekday];
        } else if (f[0] == 'a') {
            // aaa gives the CJK weekday character alone; aaaa and longer add a prefix, whatever
            // cjk says.
            out += std::string(n == 3 ? "" : "星期") + kCjkDays[weekday];
        } else if (f[0] == 'h') {
            // With AM/PM the hour runs 12, 1, ..., 11: hour 0 shows 12 and hour 13 shows 1.
            const int64_t h = ampm ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
            out += pad(h, std::min<size_t>(n, 2));
        } else if (f[0] == 's') {
            out += pad(second, std::min<size_t>(n, 2));
        }
    }
    return out;
}

}  // namespace

std::string general(double value) {
    if (!std::isfinite(value)) return "#NUM!";
    char buf[40];
    // Integers under 1e15 print with no decimals; other values take 15 significant digits in %G
    // form.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.15G", value);
    std::string s = buf;
    // "%G" keeps trailing zeros of neither form, but a mantissa may have them.
    const size_t e = s.find('E');
    std::string mant = s.substr(0, e), tail = e == std::string::npos ? "" : s.substr(e);
    if (mant.find('.') != std::string::npos) {
        while (mant.back() == '0') mant.pop_back();
        if (mant.back() == '.') mant.pop_back();
    }
    return mant + tail;
}

std::string format(double value, std::string_view code, bool date1904) {
    // NaN and infinities show as #NUM!, whatever the code.
    if (!std::isfinite(value)) return general(value);
    std::vector<std::string_view> parts = split_sections(code);
    size_t pick = 0;
    bool drop_sign = false;
    // A negative with two or more sections takes the second, which writes its own sign: -5 under
    // 0;(0) gives (5). Zero takes the third section if there is one; everything else takes the
    // first.
    if (value < 0 && parts.size() >= 2) {
        pick = 1;
        drop_sign = true;
    } else if (value == 0 && parts.size() >= 3) {
        pick = 2;
    }
    // An empty second or third section hides the value: 0;; shows nothing for negatives or zero.
    if (parts[pick].empty() && pick > 0) return std::string();
    const Section sec = tokenize(parts[pick]);
    if (sec.has_date) return date_text(value, sec, date1904);
    // Without placeholders, @ and General write the value while literals stand in order; literals
    // alone, like "n/a", show only themselves.
    if (!sec.has_digits) {
        bool has_general = false;
        std::string lit;
        for (const Token& t : sec.tokens) {
            if (t.kind == Kind::general || t.kind == Kind::text) {
                has_general = true;
                lit += general(drop_sign ? std::fabs(value) : value);
            } else if (t.kind == Kind::literal) {
                lit += t.text;
            }
        }
        // A section with nothing at all, such as an empty code, writes General form.
        return has_general || !lit.empty() ? lit : general(value);
    }
    std::string text = number_text(value, sec);
    // A minus is added only under the first section, and only when a digit 1–9 shows: -0.004 under
    // 0.00 gives 0.00.
    if (value < 0 && !drop_sign) {
        // A value that rounds to zero shows no sign.
        if (text.find_first_of("123456789") != std::string::npos) text.insert(0, "-");
    }
    return text;
}

std::string builtin(unsigned id) {
    // Maps built-in format ids to codes; an unlisted id gives an empty code, which format writes
    // in General form.
    switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"¥\"#,##0;\"¥\"\\-#,##0";
    case 6: return "\"¥\"#,##0;[Red]\"¥\"\\-#,##0";
    case 7: return "\"¥\"#,##0.00;\"¥\"\\-#,##0.00";
    case 8: return "\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    case 14: return "yyyy/m/d";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "yyyy/m/d h:mm";
    case 27: case 36: case 50: case 52: case 57: return "yyyy\"年\"m\"月\"";
    case 28: case 29: case 51: case 53: case 54: case 58: return "m\"月\"d\"日\"";
    case 30: return "m-d-yy";
    case 31: return "yyyy\"年\"m\"月\"d\"日\"";
    case 32: return "h\"时\"mm\"分\"";
    case 33: return "h\"时\"mm\"分\"ss\"秒\"";
    case 34: case 55: return "上午/下午h\"时\"mm\"分\"";
    case 35: case 56: return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return std::string();
    }
}

}  // namespace numfmt
