// One text walk over XML and HTML markup, shared by the OpenDocument, EPUB
// and HTML readers: character data decoded, runs of white space made one
// space, block elements ending lines, table cells ending in a tab, and the
// elements that hold no reading text (scripts, styles) left out.
#pragma once

#include <string>
#include <string_view>

#include "core/work.h"

namespace markup {

enum class Kind {
    odf,   // OpenDocument content.xml: text:p, text:h, table cells, text:s, text:tab
    html,  // HTML or XHTML, names without case, HTML's named entities
};

// Appends the text of `src` to out. Each tag and each run of text charges
// its bytes to `work`; the walk ends, keeping what it has, when the budget
// says stop or out reaches `max_out` bytes.
void append_text(std::string_view src, Kind kind, std::string& out, Work& work, size_t max_out);

// Character data with HTML's named entities (the common ones) and XML's,
// and numeric references, decoded.
std::string decode_html_entities(std::string_view text);

// The value of attribute `name` (without case, any namespace prefix) in the
// text of a start tag, entities decoded; empty when absent.
std::string attribute(std::string_view tag, std::string_view name);

// Whether the tag text (what stands between '<' and '>') opens an element
// whose local name (without prefix) is `name`, ASCII case ignored.
bool local_name_is(std::string_view tag, std::string_view name);

// Calls f(tag text) for each start tag with local name `name`; f returning
// false ends the scan.
template <class F>
void for_each_start_tag(std::string_view xml, std::string_view name, F f) {
    size_t pos = 0;
    while ((pos = xml.find('<', pos)) != std::string_view::npos) {
        const size_t gt = xml.find('>', pos + 1);
        if (gt == std::string_view::npos) return;
        const std::string_view tag = xml.substr(pos + 1, gt - pos - 1);
        pos = gt + 1;
        if (local_name_is(tag, name) && !f(tag)) return;
    }
}

}  // namespace markup
