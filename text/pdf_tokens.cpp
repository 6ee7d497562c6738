/*
 * Reads PDF syntax held in memory: the lexical tests and dictionary scans used on object bodies,
 * and a tokenizer that turns content-stream bytes into literal strings, hex strings, numbers,
 * names and keywords. TokenReader keeps one position that only moves forward; next skips
 * whitespace and comments and hands each token to its own reader, which leaves the position just
 * past it. tokenize_content calls next to the end of the text and keeps every token.
 */
#include "text/pdf_tokens.h"

#include <climits>
#include <cstdlib>

#include "core/ascii.h"
#include "text/text_common.h"

namespace {

constexpr size_t npos = std::string_view::npos;

}  // namespace

int pdf_hex_value(char c) { return hex_value(c); }
bool pdf_is_digit(char c) { return is_digit(c); }
bool pdf_is_space(char c) { return is_space(c); }

// Returns as soon as the value passes INT_MAX, so the long long never exceeds INT_MAX*10+9:
// "2147483648" gives INT_MAX at its last digit. The bytes are not checked to be digits, and an
// empty view gives 0.
int pdf_to_int(std::string_view digits) {
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(v);
}

// A match counts only when the end of the text, whitespace, a delimiter, a digit, '-' or '.'
// follows it. Otherwise the search resumes one byte past the match, so a key inside a longer name
// is passed over and a later whole one is still found. The result may equal dict.size().
size_t find_key(std::string_view dict, std::string_view key, size_t from) {
    for (size_t k = dict.find(key, from); k != npos; k = dict.find(key, k + 1)) {
        const size_t e = k + key.size();
        if (e >= dict.size()) return e;
        const unsigned char c = static_cast<unsigned char>(dict[e]);
        if (pdf_is_space(dict[e]) || c == '/' || c == '[' || c == '<' || c == '(' || c == ']' || c == '>' ||
            is_digit(dict[e]) || c == '-' || c == '.')
            return e;
    }
    return npos;
}

// Counts brackets from the opening one, so "[1 [2] 3]" yields "1 [2] 3". When they never balance,
// everything after the '[' is returned.
std::string_view array_at(std::string_view s, size_t open) {
    if (open >= s.size() || s[open] != '[') return {};
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == '[') {
            ++depth;
        } else if (s[i] == ']' && --depth == 0) {
            return s.substr(open + 1, i - open - 1);
        }
    }
    return s.substr(open + 1);
}

// Steps over both bytes of each "<<" and ">>", so ">>>" closes only one level. An unbalanced
// dictionary yields the rest of the text after its "<<".
std::string_view dict_at(std::string_view s, size_t i) {
    if (s.compare(i, 2, "<<") != 0) return {};
    int depth = 0;
    for (size_t k = i; k + 1 < s.size(); ++k) {
        if (s[k] == '<' && s[k + 1] == '<') {
            ++depth;
            ++k;
        } else if (s[k] == '>' && s[k + 1] == '>') {
            if (--depth == 0) return s.substr(i + 2, k - i - 2);
            ++k;
        }
    }
    return s.substr(i + 2);
}


// The cached '>' is reused while it still lies at or after `from`. Because the reader only moves
// forward, once no '>' is found none can be found later either. Without this, text full of '<' and
// no '>' would be searched to its end once for each '<'.
bool TokenReader::find_gt(size_t from, size_t& at) {
    if (gt_none_) return false;
    if (!gt_known_ || gt_ < from) {
        size_t g = s_.find('>', from);
        if (g == npos) {
            gt_none_ = true;
            return false;
        }
        gt_ = g;
        gt_known_ = true;
    }
    at = gt_;
    return true;
}

// A literal string from its "(": nested parentheses belong to it, escapes
// are resolved, and an unterminated one ends with the text.
void TokenReader::read_literal(Tok& t) {
    const size_t n = s_.size();
    t.kind = TokKind::literal;
    ++pos_;
    int depth = 1;
    while (pos_ < n) {
        size_t stop = s_.find_first_of("\\()", pos_);
        if (stop == npos) stop = n;
        t.text.append(s_.substr(pos_, stop - pos_));
        pos_ = stop;
        if (pos_ >= n) return;
        const char d = s_[pos_];
        if (d == '(') {
            ++depth;
            // Inner parentheses are kept in the text; only the one that brings the depth back to
            // zero ends the string, and it is dropped.
            t.text += d;
            ++pos_;
        } else if (d == ')') {
            ++pos_;
            if (--depth == 0) return;
            t.text += d;
        } else if (pos_ + 1 >= n) {
            pos_ = n;
        } else {
            read_escape(t);
        }
    }
}

// The escape at a backslash: octal digits give one byte, a digit 8 or 9
// gives a zero byte and stays in the text, any other byte stands for itself.
void TokenReader::read_escape(Tok& t) {
    const size_t n = s_.size();
    const char e = s_[pos_ + 1];
    if (e >= '0' && e <= '7') {
        int v = 0;
        size_t k = pos_ + 1;
        // Takes at most three octal digits and masks the value to a byte, so "\777" (511) gives
        // 0xFF.
        for (int m = 0; m < 3 && k < n && s_[k] >= '0' && s_[k] <= '7'; ++m, ++k) v = v * 8 + (s_[k] - '0');
        t.text += static_cast<char>(v & 0xFF);
        pos_ = k;
        return;
    }
    if (e == '8' || e == '9') {
        t.text += '\0';
        // Only the backslash is consumed, so read_literal copies the digit as ordinary text on its
        // next pass.
        pos_ += 1;
        return;
    }
    switch (e) {
    case 'n': t.text += '\n'; break;
    case 'r': t.text += '\r'; break;
    case 't': t.text += '\t'; break;
    case 'b': t.text += '\b'; break;
    case 'f': t.text += '\f'; break;
    default: t.text += e; break;
    }
    pos_ += 2;
}

// A hex string from its "<" to the ">" at `gt`: other bytes are ignored and
// an odd digit count gets a trailing 0.
void TokenReader::read_hex(size_t gt, Tok& t) {
    t.kind = TokKind::hex;
    int hi = -1;
    // Example: "<48 6>" gives 0x48, and the lone 6 then becomes 0x60 below.
    for (size_t k = pos_ + 1; k < gt; ++k) {
        int h = hex_value(s_[k]);
        if (h < 0) continue;
        if (hi < 0) {
            hi = h;
        } else {
            t.text += static_cast<char>(hi << 4 | h);
            hi = -1;
        }
    }
    if (hi >= 0) t.text += static_cast<char>(hi << 4);
    pos_ = gt + 1;
}

// The bytes up to a delimiter or whitespace, from `from` on.
std::string_view TokenReader::run_from(size_t from) {
    pos_ = from;
    while (pos_ < s_.size() && !is_delim(static_cast<unsigned char>(s_[pos_])) && !is_space(s_[pos_])) ++pos_;
    return s_.substr(from, pos_ - from);
}

bool TokenReader::next(Tok& t) {
    const size_t n = s_.size();
    // Every field is reset because callers reuse one Tok across calls.
    t.text.clear();
    t.num = 0;
    t.is_int = false;
    auto keyword = [&](size_t len) {
        t.kind = TokKind::keyword;
        t.text.assign(s_.substr(pos_, len));
        pos_ += len;
        return true;
    };
    // The loop repeats only after a stray '>' or a '<' with no '>' after it, each skipped one byte
    // at a time.
    for (;;) {
        while (pos_ < n) {
            if (is_space(s_[pos_])) {
                ++pos_;
            } else if (s_[pos_] == '%') {
                while (pos_ < n && s_[pos_] != '\r' && s_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
        if (pos_ >= n) return false;
        const char c = s_[pos_];
        const char next = pos_ + 1 < n ? s_[pos_ + 1] : '\0';

        if (c == '(') {
            read_literal(t);
            return true;
        }
        if (c == '<' || c == '>') {
            if (next == c) return keyword(2);
            size_t gt;
            if (c == '>' || !find_gt(pos_ + 1, gt)) {
                ++pos_;
                continue;
            }
            read_hex(gt, t);
            return true;
        }
        if (c == '[' || c == ']' || c == '{' || c == '}') return keyword(1);
        if (c == '/') {
            t.kind = TokKind::name;
            t.text.assign(run_from(pos_ + 1));
            return true;
        }
        // A sign or dot starts a number only when a digit or dot follows it. "-.5" gives text
        // "-.5", num -0.5 and is_int false. Digits and dots are taken greedily, so "1.2.3" is one
        // token that strtod reads as 1.2.
        if (is_digit(c) || ((c == '.' || c == '+' || c == '-') && (is_digit(next) || next == '.'))) {
            size_t b = pos_;
            if (c == '+' || c == '-') ++pos_;
            while (pos_ < n && (is_digit(s_[pos_]) || s_[pos_] == '.')) ++pos_;
            t.kind = TokKind::number;
            t.text.assign(s_.substr(b, pos_ - b));
            t.is_int = t.text.find('.') == std::string::npos;
            t.num = std::strtod(t.text.c_str(), nullptr);
            return true;
        }
        t.kind = TokKind::keyword;
        t.text.assign(run_from(pos_));
        if (t.text.empty()) ++pos_;  // a stray ')'
        return true;
    }
}

std::vector<Tok> tokenize_content(std::string_view text) {
    std::vector<Tok> out;
    TokenReader rd(text);
    Tok t;
    while (rd.next(t)) out.push_back(t);
    return out;
}
