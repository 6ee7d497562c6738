// The walk reads tag by tag: the text between tags is decoded and its white
// space folded; a tag is looked up by its name in a short table that says
// whether it ends a line, ends a cell, stands for characters, or opens an
// element skipped whole.
#include "text/markup.h"

#include <cstdlib>

#include "core/xml_text.h"
#include "text/text_common.h"

namespace markup {
namespace {

constexpr size_t npos = std::string_view::npos;

// ASCII letters only; the bytes of multibyte UTF-8 characters pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equal_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The name of a tag's text, up to white space, '/' or its end.
std::string_view tag_name(std::string_view tag) {
    // The name stops at the first space or '/': "br/" gives "br", and "p class=x" gives "p".
    size_t n = 0;
    while (n < tag.size() && !is_space(tag[n]) && tag[n] != '/') ++n;
    return tag.substr(0, n);
}

// Everything after the first colon: "xhtml:td" gives "td", "a:b:c" gives "b:c", and a name without
// a colon stays whole.
std::string_view without_prefix(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == npos ? name : name.substr(colon + 1);
}

struct Entity {
    const char* name;
    const char* text;
};

// Looked up by exact, case-sensitive name. The empty texts of shy, zwj and zwnj make those
// references vanish from the text.
const Entity kEntities[] = {
    {"nbsp", " "},      {"amp", "&"},       {"lt", "<"},        {"gt", ">"},        {"quot", "\""},
    {"apos", "'"},      {"copy", "©"},      {"reg", "®"},       {"trade", "™"},     {"mdash", "—"},
    {"ndash", "–"},     {"hellip", "…"},    {"lsquo", "‘"},     {"rsquo", "’"},     {"ldquo", "“"},
    {"rdquo", "”"},     {"middot", "·"},    {"bull", "•"},      {"times", "×"},     {"divide", "÷"},
    {"laquo", "«"},     {"raquo", "»"},     {"ensp", " "},      {"emsp", " "},      {"thinsp", " "},
    {"deg", "°"},       {"plusmn", "±"},    {"sup2", "²"},      {"sup3", "³"},      {"frac12", "½"},
    {"yen", "¥"},       {"euro", "€"},      {"pound", "£"},     {"cent", "¢"},      {"sect", "§"},
    {"para", "¶"},      {"larr", "←"},      {"rarr", "→"},      {"uarr", "↑"},      {"darr", "↓"},
    {"le", "≤"},        {"ge", "≥"},        {"ne", "≠"},        {"infin", "∞"},     {"alpha", "α"},
    {"beta", "β"},      {"gamma", "γ"},     {"delta", "δ"},     {"pi", "π"},        {"sigma", "σ"},
    {"mu", "μ"},        {"lambda", "λ"},    {"omega", "ω"},     {"theta", "θ"},     {"sum", "∑"},
    {"radic", "√"},     {"micro", "µ"},     {"iexcl", "¡"},     {"iquest", "¿"},    {"shy", ""},
    {"zwj", ""},        {"zwnj", ""},
};

// line ends the current line, cell ends in a tab, tab and space stand for characters, line_break
// forces a newline, skip drops the element with its content, and page writes a slide marker.
enum class Role { none, line, cell, tab, space, line_break, skip, page };

struct TagRole {
    const char* name;
    Role role;
};

// OpenDocument names keep their prefix: text:p and table:table-row.
const TagRole kOdf[] = {
    {"text:p", Role::line},           {"text:h", Role::line},           {"table:table-row", Role::line},
    {"table:table-cell", Role::cell}, {"table:covered-table-cell", Role::cell},
    {"text:tab", Role::tab},          {"text:s", Role::space},          {"text:line-break", Role::line_break},
    {"draw:page", Role::page},        {"text:list-item", Role::line},   {"office:annotation", Role::skip},
    {"text:tracked-changes", Role::skip},
};

// Matched without case after any prefix is dropped, so "TD" and "h:td" are both cells.
const TagRole kHtml[] = {
    {"p", Role::line},        {"div", Role::line},       {"li", Role::line},      {"ul", Role::line},
    {"ol", Role::line},       {"h1", Role::line},        {"h2", Role::line},      {"h3", Role::line},
    {"h4", Role::line},       {"h5", Role::line},        {"h6", Role::line},      {"tr", Role::line},
    {"table", Role::line},    {"section", Role::line},   {"article", Role::line}, {"header", Role::line},
    {"footer", Role::line},   {"nav", Role::line},       {"blockquote", Role::line}, {"pre", Role::line},
    {"hr", Role::line},       {"title", Role::line},     {"dt", Role::line},      {"dd", Role::line},
    {"figcaption", Role::line}, {"caption", Role::line}, {"aside", Role::line},   {"main", Role::line},
    {"td", Role::cell},       {"th", Role::cell},        {"br", Role::line_break},
    {"script", Role::skip},   {"style", Role::skip},     {"noscript", Role::skip}, {"template", Role::skip},
    {"svg", Role::skip},      {"math", Role::skip},      {"object", Role::skip},
};

// ODF names are compared exactly, prefix and case included, so "TEXT:P" has no role.
Role role_of(std::string_view name, Kind kind) {
    if (kind == Kind::odf) {
        for (const TagRole& r : kOdf)
            if (name == r.name) return r.role;
        return Role::none;
    }
    const std::string_view local = without_prefix(name);
    for (const TagRole& r : kHtml)
        if (equal_ci(local, r.name)) return r.role;
    return Role::none;
}

// A newline is added only when the output has text and does not already end in one. Consecutive
// block tags therefore give one line break and never a blank line, and nothing is added at the
// very start.
void end_line(std::string& out) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty() && out.back() != '\n') out += '\n';
}

// Text between tags, decoded, with each run of white space one space and
// none at the start of a line.
void append_run(std::string_view raw, Kind kind, std::string& out) {
    const std::string text = kind == Kind::html ? decode_html_entities(raw) : decode_entities(raw);
    for (char c : text) {
        if (is_space(c)) {
            // A space is added only after visible text, never at the start, after a newline or
            // tab, or twice. With out ending in "\n", the run "  a \n b" appends "a b".
            if (!out.empty() && out.back() != ' ' && out.back() != '\n' && out.back() != '\t') out += ' ';
        } else {
            out += c;
        }
    }
}

// Where the element opened by a start tag ending just before `from` closes:
// behind its end tag (without case), or the end of the text.
size_t skip_element(std::string_view src, size_t from, std::string_view name) {
    // The end tag must be followed by '>' or white space, so "</scripts" does not end "script".
    // Nesting is not counted: the first matching end tag ends the skip.
    const std::string close = "</" + std::string(name);
    for (size_t p = src.find("</", from); p != npos; p = src.find("</", p + 2)) {
        if (!equal_ci(src.substr(p, close.size()), close)) continue;
        const size_t after = p + close.size();
        if (after < src.size() && (src[after] == '>' || is_space(src[after]))) {
            const size_t gt = src.find('>', after);
            // An end tag with no '>' takes the rest of the text with it.
            return gt == npos ? src.size() : gt + 1;
        }
    }
    return src.size();
}

}  // namespace

bool local_name_is(std::string_view tag, std::string_view name) {
    return equal_ci(without_prefix(tag_name(tag)), name);
}

// Copies the text between '&'s unchanged and decodes each reference ending in ';' within 12 bytes.
std::string decode_html_entities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find('&', i);
        if (amp == npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        const size_t semi = text.find(';', amp);
        i = amp + 1;
        // With no ';' close enough, the '&' is kept as it stands and the scan resumes just after
        // it: "a & b" stays "a & b".
        if (semi == npos || semi - amp > 12) {
            out += '&';
            continue;
        }
        const std::string_view name = text.substr(amp + 1, semi - amp - 1);
        // Numeric references such as "&#20013;" are passed whole, with '&' and ';', to
        // decode_entities.
        if (!name.empty() && name[0] == '#') {
            out += decode_entities(text.substr(amp, semi - amp + 1));
            i = semi + 1;
            continue;
        }
        bool found = false;
        for (const Entity& e : kEntities) {
            if (name == e.name) {
                out += e.text;
                found = true;
                break;
            }
        }
        // An unknown name keeps its '&', and the name and ';' are then copied as plain text:
        // "&foo;" stays "&foo;".
        if (found) i = semi + 1;
        else out += '&';
    }
    return out;
}

// Walks key=value pairs after the tag name and returns the first key that matches.
std::string attribute(std::string_view tag, std::string_view name) {
    size_t i = tag_name(tag).size();
    while (i < tag.size()) {
        while (i < tag.size() && (is_space(tag[i]) || tag[i] == '/')) ++i;
        const size_t start = i;
        while (i < tag.size() && tag[i] != '=' && !is_space(tag[i]) && tag[i] != '/') ++i;
        const std::string_view key = tag.substr(start, i - start);
        // A stray '=' or byte with no key before it is stepped over one byte at a time; without
        // this the walk would not advance.
        if (key.empty()) {
            ++i;
            continue;
        }
        while (i < tag.size() && is_space(tag[i])) ++i;
        std::string_view value;
        // A key without '=' (such as "hidden") has an empty value.
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && is_space(tag[i])) ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                // A quoted value runs to the matching quote. An unclosed quote takes the rest of
                // the tag.
                const size_t close = tag.find(tag[i], i + 1);
                const size_t end = close == npos ? tag.size() : close;
                value = tag.substr(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const size_t v = i;
                while (i < tag.size() && !is_space(tag[i])) ++i;
                value = tag.substr(v, i - v);
            }
        }
        // The key's prefix is dropped, so "text:c" answers for "c", as the space role needs.
        if (equal_ci(without_prefix(key), name)) return decode_html_entities(value);
    }
    return {};
}

// Reads a run of text, then one tag, and repeats. cell_depth counts open cells and pages counts
// slide markers, both only within this call.
void append_text(std::string_view src, Kind kind, std::string& out, Work& work, size_t max_out) {
    size_t pos = 0;
    // Paragraphs inside a table cell keep the cell on its row.
    int cell_depth = 0;
    int pages = 0;
    // out is measured once per step, so a single long run can carry it past max_out.
    while (pos < src.size() && out.size() < max_out) {
        const size_t lt = src.find('<', pos);
        const size_t run_end = lt == npos ? src.size() : lt;
        // The +1 makes even an empty run between two adjacent tags cost something.
        if (!work.charge(run_end - pos + 1)) return;
        append_run(src.substr(pos, run_end - pos), kind, out);
        if (lt == npos) return;
        // Comments, declarations and processing instructions hold no text;
        // character data sections hold it as it stands.
        if (src.compare(lt, 4, "<!--") == 0) {
            const size_t end = src.find("-->", lt + 4);
            pos = end == npos ? src.size() : end + 3;
            continue;
        }
        if (src.compare(lt, 9, "<![CDATA[") == 0) {
            const size_t end = src.find("]]>", lt + 9);
            const size_t stop = end == npos ? src.size() : end;
            // Character data is appended raw: neither decoded nor folded.
            out.append(src.substr(lt + 9, stop - lt - 9));
            pos = end == npos ? src.size() : end + 3;
            continue;
        }
        const size_t gt = src.find('>', lt + 1);
        // A '<' with no '>' after it ends the walk, and the rest of src is dropped.
        if (gt == npos) return;
        pos = gt + 1;
        std::string_view tag = src.substr(lt + 1, gt - lt - 1);
        // "<!DOCTYPE ...>" and "<?xml ...?>" are passed over.
        if (tag.empty() || tag[0] == '!' || tag[0] == '?') continue;
        const bool closing = tag[0] == '/';
        if (closing) tag.remove_prefix(1);
        const bool self_closing = !tag.empty() && tag.back() == '/';
        const std::string_view name = tag_name(tag);
        // Start and end tags share a role, so "<p>a</p>" ends a line both before and after "a".
        switch (role_of(name, kind)) {
        case Role::line:
            // Inside a cell a block only adds a separating space, so the cell's paragraphs stay on
            // the row.
            if (cell_depth == 0) end_line(out);
            else if (!out.empty() && out.back() != ' ' && out.back() != '\t' && out.back() != '\n') out += ' ';
            break;
        case Role::cell:
            // A cell's tab is written at its end tag, or at once for an empty self-closing cell.
            // Its start tag only raises the depth.
            if (closing || self_closing) {
                while (!out.empty() && out.back() == ' ') out.pop_back();
                out += '\t';
            }
            // A stray end tag with no open cell leaves the depth at zero.
            if (closing && cell_depth > 0) --cell_depth;
            else if (!closing && !self_closing) ++cell_depth;
            break;
        case Role::page:
            // Slides are marked as the other presentation readers mark them.
            if (closing || self_closing) break;
            end_line(out);
            out += "----- 第 " + std::to_string(++pages) + " 页 -----\n";
            break;
        case Role::tab:
            out += '\t';
            break;
        case Role::line_break:
            while (!out.empty() && out.back() == ' ') out.pop_back();
            out += '\n';
            break;
        case Role::space: {
            // The count comes from the c attribute and is held to 1..64. A missing or non-numeric
            // value gives 1 space, c="0" gives 1, and c="100" gives 64.
            const std::string count = attribute(tag, "c");
            const long n = count.empty() ? 1 : std::strtol(count.c_str(), nullptr, 10);
            out.append(size_t(n < 1 ? 1 : n > 64 ? 64 : n), ' ');
            break;
        }
        case Role::skip:
            // From a start tag the walk jumps past the matching end tag, and the skipped bytes are
            // not charged to work. A self-closing element such as "<svg/>" skips nothing.
            if (!closing && !self_closing) pos = skip_element(src, pos, name);
            break;
        // Tags without a role are dropped, but the text inside them is kept.
        case Role::none:
            break;
        }
    }
}

}  // namespace markup
