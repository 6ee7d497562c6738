#include "text/html.h"

#include <string>

#include "core/os.h"
#include "core/strings.h"
#include "core/utf.h"
#include "text/markup.h"
#include "text/plaintext.h"

namespace {

constexpr size_t kMaxDoc = 67108864;
// Where a declaration of the encoding is looked for, as browsers do.
constexpr size_t kPrescan = 4096;

struct Charset {
    const char* name;
    unsigned code_page;  // 65001 for UTF-8
};

const Charset kCharsets[] = {
    {"utf-8", 65001},       {"utf8", 65001},         {"gbk", 936},        {"gb2312", 936},
    {"gb18030", 936},       {"x-gbk", 936},          {"cp936", 936},      {"big5", 950},
    {"big5-hkscs", 950},    {"windows-1252", 1252},  {"iso-8859-1", 1252}, {"latin1", 1252},
    {"us-ascii", 1252},     {"ascii", 1252},
};

// The charset a <meta> in the head declares, lower-cased; empty when none.
std::string declared_charset(std::string_view bytes) {
    const std::string head = lower_ascii(std::string(bytes.substr(0, kPrescan)));
    for (size_t p = head.find("<meta"); p != std::string::npos; p = head.find("<meta", p + 5)) {
        const size_t gt = head.find('>', p);
        if (gt == std::string::npos) break;
        const std::string tag = head.substr(p, gt - p);
        const size_t at = tag.find("charset");
        if (at == std::string::npos) continue;
        size_t i = at + 7;
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '=' || tag[i] == '"' || tag[i] == '\'')) ++i;
        size_t end = i;
        while (end < tag.size() && tag[end] != '"' && tag[end] != '\'' && tag[end] != ';' && tag[end] != ' ' &&
               tag[end] != '/')
            ++end;
        if (end > i) return tag.substr(i, end - i);
    }
    return {};
}

}  // namespace

std::string html_to_utf8(std::string_view bytes) {
    const bool marked = bytes.substr(0, 3) == "\xEF\xBB\xBF" || bytes.substr(0, 2) == "\xFF\xFE" ||
                        bytes.substr(0, 2) == "\xFE\xFF";
    if (!marked) {
        const std::string name = declared_charset(bytes);
        for (const Charset& c : kCharsets) {
            if (name != c.name) continue;
            if (c.code_page == 65001) break;
            std::wstring wide;
            // A page that breaks its own declaration is guessed like one without.
            if (os::decode_codepage(c.code_page, bytes.data(), bytes.size(), wide)) return u8(wide);
            break;
        }
    }
    // A mark, UTF-8 declared or found, or a guess among the legacy pages.
    return decode_plain_text(bytes);
}

ExtractResult from_html(std::string_view bytes, Work& work) {
    ExtractResult r;
    if (!work.charge(bytes.size())) return r;
    const std::string page = html_to_utf8(bytes);
    markup::append_text(page, markup::Kind::html, r.text, work, kMaxDoc);
    r.ok = !r.text.empty();
    return r;
}
