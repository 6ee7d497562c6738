// The tokenizer of PDF content streams, also used on arrays of font data.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class TokKind { literal, hex, number, name, keyword };  // keyword: also operators and brackets

// One content-stream token; `text` holds a string's bytes, a name without its
// slash, or a number, keyword or bracket as written.
struct Tok {
    TokKind kind = TokKind::keyword;
    std::string text;
    double num = 0;
    bool is_int = false;
};

std::vector<Tok> tokenize_content(std::string_view text);

// The tokenizer one token at a time, for walks that must not hold every token.
class TokenReader {
public:
    explicit TokenReader(std::string_view text) : s_(text) {}
    bool next(Tok& t);

private:
    void read_literal(Tok& t);
    void read_escape(Tok& t);
    void read_hex(size_t gt, Tok& t);
    std::string_view run_from(size_t from);
    bool find_gt(size_t from, size_t& at);
    std::string_view s_;
    size_t pos_ = 0;
    size_t gt_ = 0;          // a '>' at or after the last search start
    bool gt_known_ = false;
    bool gt_none_ = false;   // no '>' after the last search start
};

// The value of one hex digit, or -1.
int pdf_hex_value(char c);

// Lexical tests and scans over dictionary text, shared by every later stage.
bool pdf_is_digit(char c);
bool pdf_is_space(char c);
// Decimal digits as an int, saturating where atoi would overflow.
int pdf_to_int(std::string_view digits);

// Position just past the first `key` at or after `from` that is a whole name
// ("/W" does not match "/Widths"), or npos.
size_t find_key(std::string_view dict, std::string_view key, size_t from = 0);

// The inside of "<<...>>" at `i`, nested dictionaries included; empty when
// no dictionary starts there.
std::string_view dict_at(std::string_view s, size_t i);

// The inside of the "[...]" that starts at `open`, nested arrays included.
std::string_view array_at(std::string_view s, size_t open);
