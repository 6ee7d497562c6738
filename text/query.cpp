/*
 * Turns search-box text into a Query in two passes. First a Lexer cuts the first kMaxQueryBytes,
 * trimmed back to a character boundary, into word, phrase and OR tokens. Then parse folds those
 * tokens into clauses of alternatives and a list of exclusions. Terms are lower-cased for ASCII
 * letters and deduplicated, and every term added counts against kMaxTerms. When something is left
 * out, note keeps the first reason, since each later note is set only while note is still empty.
 */
#include "text/query.h"

#include <algorithm>

namespace query {
namespace {

// One UTF-8 character at s[i]: its length, or 0 when the bytes there are not
// UTF-8 (a stray continuation, a truncated or overlong sequence).
size_t char_len(std::string_view s, size_t i, char32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    // The lead byte fixes the length: F0–F4 give four, C2–DF two, other bytes from E0 up three,
    // and C0, C1 and continuation bytes 0.
    size_t n = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    // 0x7F >> n keeps the payload bits of the lead byte: for n = 3 the mask is 0x0F, so a lead
    // byte E4 contributes 4.
    cp = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong three- and four-byte forms, values past U+10FFFF and UTF-16 surrogates are
    // rejected; the C2 floor above already rules out overlong two-byte forms.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp < 0xE000))
        return 0;
    return n;
}

bool is_separator(char32_t cp) {
    return cp == 0 || cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\v' || cp == '\f' ||
           cp == ',' || cp == ';' || cp == 0x3000;
}

constexpr char32_t kBad = 0xFFFFFFFF;  // bytes that are not UTF-8

enum class Kind { term, op };

// excluded marks a leading '-' and phrase a quoted text; an op token's text is "|" or "OR".
struct Token {
    Kind kind = Kind::term;
    std::string text;
    bool excluded = false;
    bool phrase = false;
};

class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    // Separators and undecodable bytes are skipped here, so next is only called at the start of a
    // token.
    bool done() {
        skip_separators();
        return i_ >= s_.size();
    }

    Token next() {
        Token t;
        char32_t cp = peek();
        if (cp == '|') {
            advance();
            t.kind = Kind::op;
            t.text = "|";
            return t;
        }
        // A '-' excludes only when something that can start a term follows at once; before a
        // blank, '|', an undecodable byte or the end, it is the literal word "-".
        if (cp == '-') {
            advance();
            const char32_t after = i_ < s_.size() ? peek() : kBad;
            if (i_ >= s_.size() || after == kBad || is_separator(after) || after == '|') {
                t.text = "-";
                return t;
            }
            t.excluded = true;
            cp = after;
        }
        // A phrase opened by “ also closes at an ASCII quote, while one opened by " closes only at
        // ". Undecodable bytes and NUL inside become spaces, and with no closing quote the phrase
        // runs to the end.
        if (cp == '"' || cp == U'“') {
            t.phrase = true;
            const char32_t close = cp == '"' ? '"' : U'”';
            advance();
            while (i_ < s_.size()) {
                const size_t from = i_;
                const char32_t c = advance();
                if (c == close || (close == U'”' && c == '"')) break;
                if (c == kBad || c == 0)
                    t.text += ' ';
                else
                    t.text.append(s_.substr(from, i_ - from));
            }
            return t;
        }
        // A word runs until a separator, '|' or an undecodable byte, so "a|b" gives a, |, b; a '-'
        // or quote inside a word stays in it.
        while (i_ < s_.size()) {
            const char32_t c = peek();
            if (c == kBad || is_separator(c) || c == '|') break;
            const size_t from = i_;
            advance();
            t.text.append(s_.substr(from, i_ - from));
        }
        // Only an unexcluded, upper-case OR is the operator: "or" and "-OR" stay words.
        if (!t.excluded && t.text == "OR") t.kind = Kind::op;
        return t;
    }

private:
    char32_t peek() const {
        char32_t cp = 0;
        return char_len(s_, i_, cp) ? cp : kBad;
    }
    char32_t advance() {
        char32_t cp = 0;
        const size_t n = char_len(s_, i_, cp);
        // An undecodable byte still moves the position one byte on, so the lexer always reaches
        // the end.
        i_ += n ? n : 1;
        return n ? cp : kBad;
    }
    void skip_separators() {
        while (i_ < s_.size()) {
            const char32_t c = peek();
            if (c != kBad && !is_separator(c)) return;
            advance();
        }
    }

    std::string_view s_;
    size_t i_ = 0;
};

// Only A–Z change; bytes of other scripts pass through untouched.
std::string lower_ascii_copy(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// The longest prefix of at most `max` bytes that does not end inside a character.
std::string_view head(std::string_view s, size_t max) {
    if (s.size() <= max) return s;
    // s[max] is the first byte left out; while it is a continuation byte the cut moves back onto
    // the lead byte of its character.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// Whether the user typed anything but separators: bytes that are not UTF-8
// count, since they were typed and are then left out.
bool typed_something(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const size_t n = char_len(s, i, cp);
        if (n == 0 || !is_separator(cp)) return true;
        i += n;
    }
    return false;
}

}  // namespace

// Counts every byte that is not a continuation byte (10xxxxxx), so "数据" gives 2.
size_t char_count(std::string_view term) {
    size_t n = 0;
    for (char c : term)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Clauses are flattened in order, and a term that occurs in two clauses is listed once.
std::vector<std::string> Query::terms() const {
    std::vector<std::string> out;
    for (const Clause& c : all)
        for (const std::string& t : c.any)
            if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

Query parse(std::string_view text) {
    Query q;
    const std::string_view used = head(text, kMaxQueryBytes);
    if (used.size() < text.size())
        q.note = "查询过长，只使用了前 " + std::to_string(kMaxQueryBytes) + " 字节";

    std::vector<Token> tokens;
    Lexer lex(used);
    while (!lex.done()) tokens.push_back(lex.next());

    // A positive token is an included, non-empty term; an OR needs one on each side to join.
    auto positive = [&](size_t k) {
        return k < tokens.size() && tokens[k].kind == Kind::term && !tokens[k].excluded && !tokens[k].text.empty();
    };
    size_t count = 0;
    bool joined = false;  // the last token was an OR between two terms
    for (size_t k = 0; k < tokens.size(); ++k) {
        Token& t = tokens[k];
        if (t.kind == Kind::op) {
            // For "a OR b OR c" each OR sits between positive terms, so b and c both join a's
            // clause, giving one clause {a, b, c}.
            if (k > 0 && positive(k - 1) && positive(k + 1)) {
                joined = true;
                continue;
            }
            t.kind = Kind::term;  // nothing to join on one side: the literal word
        }
        if (t.text.empty()) continue;  // "" asks for nothing
        // The limit counts only terms actually added, so duplicates and empty phrases cost
        // nothing.
        if (count == kMaxTerms) {
            if (q.note.empty()) q.note = "查询词过多，只使用了前 " + std::to_string(kMaxTerms) + " 个";
            break;
        }
        std::string term = lower_ascii_copy(t.text);
        if (t.excluded) {
            if (std::find(q.excluded.begin(), q.excluded.end(), term) == q.excluded.end()) {
                q.excluded.push_back(std::move(term));
                ++count;
            }
        } else if (joined && !q.all.empty()) {
            std::vector<std::string>& any = q.all.back().any;
            if (std::find(any.begin(), any.end(), term) == any.end()) {
                any.push_back(std::move(term));
                ++count;
            }
        } else if (std::none_of(q.all.begin(), q.all.end(),
                                [&](const Clause& c) { return c.any.size() == 1 && c.any[0] == term; })) {
            q.all.push_back({{std::move(term)}});
            ++count;
        }
        joined = false;
    }
    if (q.all.empty() && !q.excluded.empty() && q.note.empty())
        q.note = "只有排除的词：请再输入至少一个要查找的词";
    // An empty or all-blank query gets no note; one whose only input was empty quotes or
    // undecodable bytes does.
    if (q.all.empty() && q.excluded.empty() && q.note.empty() && typed_something(used))
        q.note = "查询中没有可查找的词（只有空引号或无法识别的字符）";
    return q;
}

}  // namespace query
