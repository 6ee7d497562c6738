#include "text/ooxml.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/xml_text.h"
#include "sheet/numfmt.h"
#include "sheet/xls.h"

namespace {

constexpr size_t kMaxDoc = 67108864;  // stop adding units beyond 64 MiB
constexpr size_t npos = std::string_view::npos;

bool starts_at(std::string_view s, size_t i, std::string_view what) {
    return s.substr(i, what.size()) == what;
}

// Whether an element named `name` starts at s[i]: "<" + name, then a space,
// CR, LF or ">" (so w:t is not found in w:tab or w:tbl).
bool start_tag_at(std::string_view s, size_t i, std::string_view name) {
    if (i >= s.size() || s[i] != '<' || !starts_at(s, i + 1, name)) return false;
    size_t k = i + 1 + name.size();
    if (k >= s.size()) return false;
    char c = s[k];
    return c == ' ' || c == '\r' || c == '\n' || c == '>';
}

// Calls f with the content of each element whose start tag begins with
// `open`, from the '>' that ends that tag up to `close` (an unclosed one runs
// to the end). A start tag without its '>', or f returning false, ends the scan.
template <class F>
void for_each_element(std::string_view xml, std::string_view open, std::string_view close, F f) {
    size_t pos = 0;
    while ((pos = xml.find(open, pos)) != npos) {
        size_t gt = xml.find('>', pos);
        if (gt == npos) return;
        size_t end = xml.find(close, gt + 1);
        if (!f(xml.substr(gt + 1, end == npos ? npos : end - gt - 1)) || end == npos) return;
        pos = end + close.size();
    }
}

size_t find_start_tag(std::string_view s, std::string_view name, size_t from) {
    std::string open = "<" + std::string(name);
    for (size_t p = s.find(open, from); p != npos; p = s.find(open, p + 1))
        if (start_tag_at(s, p, name)) return p;
    return npos;
}

// The element content that starts at body[i] with an exact or attributed
// start tag of `name`: appends it decoded and returns the position after the
// end tag, or npos when the start tag or end tag is not closed.
size_t take_element(std::string_view body, size_t i, std::string_view end_tag, std::string& out) {
    size_t gt = body.find('>', i);
    if (gt == npos) return npos;
    size_t e = body.find(end_tag, gt + 1);
    if (e == npos) return npos;
    out += decode_entities(body.substr(gt + 1, e - gt - 1));
    return e + end_tag.size();
}

// Names under `prefix` that end in ".xml", in natural order.
std::vector<std::string> xml_parts(const ZipReader& zip, const std::string& prefix) {
    std::vector<std::string> parts;
    for (std::string& n : zip.match_prefix(prefix))
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".xml") == 0) parts.push_back(std::move(n));
    // Merge sort: hostile names must not trip an introsort over an odd order.
    std::stable_sort(parts.begin(), parts.end(), natural_less);
    return parts;
}

std::string docx_paragraph(std::string_view body) {
    std::string para;
    size_t k = 0;
    while (k < body.size()) {
        if (starts_at(body, k, "<w:tab/>")) {
            para += '\t';
            k += 8;
        } else if (starts_at(body, k, "<w:br/>")) {
            para += '\n';
            k += 7;
        } else if (start_tag_at(body, k, "w:t")) {
            k = take_element(body, k, "</w:t>", para);
            if (k == npos) break;
        } else {
            ++k;
        }
    }
    return para;
}

// The decoded content of every element that `opens` recognises in body, run
// together; an element without its end tag ends the scan.
template <typename Opens>
std::string element_texts(std::string_view body, Opens opens, std::string_view end_tag) {
    std::string text;
    size_t k = 0;
    while (k < body.size()) {
        if (opens(body, k)) {
            k = take_element(body, k, end_tag, text);
            if (k == npos) break;
        } else {
            ++k;
        }
    }
    return text;
}

std::string pptx_paragraph(std::string_view body) {
    auto opens = [](std::string_view b, size_t k) { return start_tag_at(b, k, "a:t"); };
    return element_texts(body, opens, "</a:t>");
}

std::vector<std::string> shared_strings(const ZipReader& zip) {
    std::vector<std::string> list;
    std::string xml;
    if (!zip.read("xl/sharedStrings.xml", xml)) return list;
    // As many strings and bytes as the workbook readers keep.
    size_t bytes = 0;
    for_each_section(xml, "<si>", "</si>", [&](std::string_view item) {
        if (list.size() >= xls::kMaxSharedStrings || bytes > xls::kMaxSstBytes) return;
        auto opens = [](std::string_view b, size_t k) { return starts_at(b, k, "<t>") || starts_at(b, k, "<t "); };
        list.push_back(element_texts(item, opens, "</t>"));
        bytes += sizeof(std::string) + list.back().size();
    });
    return list;
}

// The value of one cell's content: the last <v> (raw) or <t> (decoded).
std::string cell_value(std::string_view c) {
    std::string value;
    size_t k = 0;
    while (k < c.size()) {
        bool v = starts_at(c, k, "<v>");
        if (!v && !starts_at(c, k, "<t>")) {
            ++k;
            continue;
        }
        size_t e = c.find(v ? "</v>" : "</t>", k + 3);
        if (e == npos) break;
        std::string_view raw = c.substr(k + 3, e - k - 3);
        value = v ? std::string(raw) : decode_entities(raw);
        k = e + 4;
    }
    return value;
}

bool is_shared_string_cell(std::string_view start_tag) {
    for (size_t p = start_tag.find("t=\"s\""); p != npos; p = start_tag.find("t=\"s\"", p + 1)) {
        char before = start_tag[p - 1];
        if (before == ' ' || before == '\t' || before == '\r' || before == '\n') return true;
    }
    return false;
}

// The value of attribute `name` in a start tag; empty when absent.
std::string_view attr_value(std::string_view tag, std::string_view name) {
    const std::string key = std::string(name) + "=\"";
    for (size_t p = tag.find(key); p != npos; p = tag.find(key, p + 1)) {
        const char before = tag[p - 1];
        if (before != ' ' && before != '\t' && before != '\r' && before != '\n') continue;
        const size_t from = p + key.size();
        const size_t end = tag.find('"', from);
        return end == npos ? std::string_view() : tag.substr(from, end - from);
    }
    return {};
}

// A number cell as the workbook shows it, under its style's number format.
std::string shown_number(std::string_view start_tag, const std::string& value, const xls::XlsxFormats& formats) {
    const std::string_view type = attr_value(start_tag, "t");
    if (value.empty() || !(type.empty() || type == "n")) return value;
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (end != value.c_str() + value.size()) return value;
    const long long xf = std::strtoll(std::string(attr_value(start_tag, "s")).c_str(), nullptr, 10);
    const std::string code = xf >= 0 && static_cast<unsigned long long>(xf) < formats.codes.size()
                                 ? formats.codes[static_cast<size_t>(xf)]
                                 : std::string();
    return numfmt::format(v, code, formats.date1904);
}

// Cells stop once the row text is longer than `room`: shared strings can
// repeat one long text in every cell.
std::string xlsx_row(std::string_view row, const std::vector<std::string>& strings, const xls::XlsxFormats& formats,
                     size_t room) {
    std::string text;
    size_t k = 0;
    while (text.size() <= room && (k = row.find("<c", k)) != npos) {
        size_t after = k + 2;
        if (after >= row.size()) break;
        char c = row[after];
        if (c != ' ' && c != '/' && c != '>') {
            k = after;
            continue;
        }
        size_t gt = row.find('>', k);
        if (gt == npos) break;
        std::string_view start_tag = row.substr(k, gt - k + 1);
        if (row[gt - 1] == '/') {
            k = gt + 1;
            continue;
        }
        size_t end = row.find("</c>", gt + 1);
        std::string value = cell_value(row.substr(gt + 1, end == npos ? npos : end - gt - 1));
        if (is_shared_string_cell(start_tag) && !value.empty()) {
            long long idx = std::strtoll(value.c_str(), nullptr, 10);
            value = idx >= 0 && static_cast<unsigned long long>(idx) < strings.size() ? strings[idx] : std::string();
        } else {
            value = shown_number(start_tag, value, formats);
        }
        text += value;
        text += '\t';
        if (end == npos) break;
        k = end + 4;
    }
    return text;
}

void append_sheet_rows(std::string_view xml, const std::vector<std::string>& strings,
                       const xls::XlsxFormats& formats, std::string& doc) {
    for_each_element(xml, "<row", "</row>", [&](std::string_view row) {
        std::string text = xlsx_row(row, strings, formats, kMaxDoc - doc.size());
        if (!text.empty()) {
            doc += text;
            doc += '\n';
        }
        return doc.size() <= kMaxDoc;
    });
}

}  // namespace

std::string pick_tag_text(std::string_view xml, const std::string& tag) {
    std::string out;
    const std::string end_tag = "</" + tag + ">";
    size_t pos = 0;
    while ((pos = find_start_tag(xml, tag, pos)) != npos) {
        size_t gt = xml.find('>', pos);
        if (gt == npos) break;
        if (xml[gt - 1] == '/') {
            pos = gt + 1;
            continue;
        }
        size_t end = xml.find(end_tag, gt + 1);
        if (end == npos) break;
        std::string_view content = xml.substr(gt + 1, end - gt - 1);
        std::string plain;
        for (size_t k = 0; k < content.size(); ++k) {
            if (content[k] != '<') {
                plain += content[k];
                continue;
            }
            size_t close = content.find('>', k);
            if (close == npos) break;
            k = close;
        }
        out += decode_entities(plain);
        pos = end + end_tag.size();
    }
    return out;
}

ExtractResult from_docx(const ZipReader& zip) {
    ExtractResult r;
    std::string part;
    if (!zip.read("word/document.xml", part)) {
        r.note = "不是标准 docx（缺少 word/document.xml）";
        return r;
    }
    std::string_view xml = part;
    std::string& doc = r.text;
    for_each_element(xml, "<w:p", "</w:p>", [&](std::string_view paragraph) {
        doc += docx_paragraph(paragraph);
        doc += '\n';
        return doc.size() <= kMaxDoc;
    });
    if (doc.empty()) doc = pick_tag_text(xml, "w:t");
    r.ok = true;
    return r;
}

ExtractResult from_pptx(const ZipReader& zip) {
    ExtractResult r;
    std::vector<std::string> slides = xml_parts(zip, "ppt/slides/slide");
    if (slides.empty()) {
        r.note = "未找到幻灯片内容";
        return r;
    }
    std::string& doc = r.text;
    for (size_t n = 0; n < slides.size(); ++n) {
        std::string part;
        if (!zip.read(slides[n], part)) continue;
        std::string_view xml = part;
        std::string text;
        for_each_section(xml, "<a:p>", "</a:p>", [&](std::string_view paragraph) {
            text += pptx_paragraph(paragraph);
            text += '\n';
        });
        if (text.empty()) text = pick_tag_text(xml, "a:t");
        doc += "----- 第 " + std::to_string(n + 1) + " 页 -----\n";
        doc += text;
        doc += '\n';
        if (doc.size() > kMaxDoc) break;
    }
    r.ok = true;
    return r;
}

ExtractResult from_xlsx(const ZipReader& zip) {
    ExtractResult r;
    std::vector<std::string> strings = shared_strings(zip);
    const xls::XlsxFormats formats = xls::read_xlsx_formats(zip);
    std::vector<std::string> sheets = xml_parts(zip, "xl/worksheets/sheet");
    if (sheets.empty()) {
        r.note = "未找到工作表内容";
        return r;
    }
    std::string& doc = r.text;
    for (size_t n = 0; n < sheets.size() && doc.size() <= kMaxDoc; ++n) {
        std::string part;
        if (!zip.read(sheets[n], part)) continue;
        doc += "----- 工作表 " + std::to_string(n + 1) + " -----\n";
        if (doc.size() <= kMaxDoc) append_sheet_rows(part, strings, formats, doc);
    }
    r.ok = true;
    return r;
}
