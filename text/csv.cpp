/*
 * Turns CSV text into tab-separated lines: the delimiter is guessed from the first line, each
 * field is written followed by a tab, and each record ends in a newline, with quoting removed.
 */
#include "text/csv.h"

#include "text/plaintext.h"

namespace {

// Counts delimiters on the first line outside quotes; tab needs more than commas and at least as
// many semicolons, semicolon needs more than commas, and ties go to comma, so "a;b,c" gives ','.
char pick_delimiter(std::string_view text) {
    size_t comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n') break;
        comma += c == ',';
        semicolon += c == ';';
        tab += c == '\t';
    }
    if (tab > comma && tab >= semicolon) return '\t';
    return semicolon > comma ? ';' : ',';
}

}  // namespace

std::string csv_rows(std::string_view text, Work& work) {
    const char delim = pick_delimiter(text);
    std::string out, field;
    bool quoted = false, any = false;
    auto end_field = [&] {
        out += field;
        out += '\t';
        field.clear();
        any = true;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        // A refused charge stops the loop, keeping the rows built so far.
        if ((i & 0xFFFF) == 0 && !work.charge(0x10000)) break;
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // A line break inside a value keeps the record on one line.
                field += c == '\n' || c == '\r' ? ' ' : c;
            }
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == delim) {
            end_field();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            // A blank line yields only a newline, with no empty field.
            if (!field.empty() || any) end_field();
            out += '\n';
            any = false;
        } else {
            field += c;
        }
    }
    if (!field.empty() || any) end_field();
    return out;
}

ExtractResult from_csv(std::string_view bytes, bool head, Work& work) {
    ExtractResult r;
    r.text = csv_rows(decode_plain_text(bytes, head), work);
    r.ok = !r.text.empty();
    return r;
}
