// The .xlsx reader: the shared strings and every worksheet part of the
// package, read with a small pull scanner over the XML text. Malformed XML
// ends the scan of its part; nothing here throws.
#include "sheet/xls.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/zipreader.h"
#include "core/ascii.h"
#include "core/utf.h"
#include "core/xml_text.h"
#include "sheet/numfmt.h"

namespace xls {
namespace {

constexpr int kMaxRows = 4096;
constexpr int kMaxCols = 512;
// Excel's own limits on format codes and cell styles, so that a hostile
// styles part cannot fill memory.
constexpr size_t kMaxFormatCode = 1024;
constexpr size_t kMaxStyles = 65536;

struct XmlNode {
    std::string name;  // without any namespace prefix
    std::map<std::string, std::string> attrs;
    bool closing = false;
    bool self_closing = false;
};

bool is_blank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string drop_prefix(const std::string& s) {
    size_t colon = s.find(':');
    return colon == std::string::npos ? s : s.substr(colon + 1);
}

void parse_attrs(const std::string& tag, size_t i, std::map<std::string, std::string>& attrs) {
    const size_t n = tag.size();
    while (i < n) {
        while (i < n && is_blank(tag[i])) ++i;
        if (i >= n) break;
        size_t start = i;
        while (i < n && tag[i] != '=' && !is_blank(tag[i])) ++i;
        std::string name = drop_prefix(tag.substr(start, i - start));
        while (i < n && is_blank(tag[i])) ++i;
        std::string value;
        if (i < n && tag[i] == '=') {
            ++i;
            while (i < n && is_blank(tag[i])) ++i;
            if (i < n && (tag[i] == '"' || tag[i] == '\'')) {
                size_t close = tag.find(tag[i], i + 1);
                if (close == std::string::npos) close = n;
                value = tag.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                start = i;
                while (i < n && !is_blank(tag[i])) ++i;
                value = tag.substr(start, i - start);
            }
        }
        attrs[name] = value;
    }
}

// Moves pos to the next tag and describes it; false at the end of the text.
// Comments, declarations and character-data sections are passed over.
bool xml_next(const std::string& xml, size_t& pos, XmlNode& node) {
    static const std::pair<const char*, const char*> kSkipped[] = {
        {"<!--", "-->"}, {"<?", "?>"}, {"<![CDATA[", "]]>"}};
    for (;;) {
        size_t lt = xml.find('<', pos);
        if (lt == std::string::npos) {
            pos = xml.size();
            return false;
        }
        bool skipped = false;
        for (const auto& [open, close] : kSkipped) {
            if (xml.compare(lt, std::char_traits<char>::length(open), open) != 0) continue;
            size_t end = xml.find(close, lt + std::char_traits<char>::length(open));
            if (end == std::string::npos) {
                pos = xml.size();
                return false;
            }
            pos = end + std::char_traits<char>::length(close);
            skipped = true;
            break;
        }
        if (skipped) continue;

        size_t gt = xml.find('>', lt + 1);
        if (gt == std::string::npos) {
            pos = xml.size();
            return false;
        }
        pos = gt + 1;
        std::string tag = xml.substr(lt + 1, gt - lt - 1);
        node.self_closing = !tag.empty() && tag.back() == '/';
        if (node.self_closing) tag.pop_back();
        node.closing = !tag.empty() && tag.front() == '/';
        if (node.closing) tag.erase(0, 1);
        size_t i = 0;
        while (i < tag.size() && !is_blank(tag[i])) ++i;
        node.name = drop_prefix(tag.substr(0, i));
        node.attrs.clear();
        parse_attrs(tag, i, node.attrs);
        return true;
    }
}

// The unescaped text of the t elements between from and to.
std::string inner_text(const std::string& xml, size_t from, size_t to) {
    std::string out;
    size_t pos = from;
    XmlNode node;
    while (xml_next(xml, pos, node) && pos <= to) {
        if (node.closing || node.self_closing || node.name != "t") continue;
        size_t end = std::min(xml.find('<', pos), to);
        out += decode_entities(xml.substr(pos, end - pos));
    }
    return out;
}

// Moves pos behind the closing tag that matches an opening one just read,
// and returns where that closing tag begins (the end of the text without
// one). Ending an element there, and not at the next literal "</c>", keeps
// prefixed closing tags from stretching a cell to the end of the part.
size_t skip_element(const std::string& xml, size_t& pos, const std::string& name) {
    int depth = 1;
    XmlNode node;
    while (xml_next(xml, pos, node)) {
        if (node.name != name) continue;
        if (node.closing) {
            if (--depth == 0) return xml.rfind('<', pos - 1);
        } else if (!node.self_closing) {
            ++depth;
        }
    }
    return xml.size();
}

// atoi that saturates instead of overflowing.
long long to_int(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) v = std::min<long long>(v * 10 + (s[i] - '0'), INT_MAX);
    return neg ? -v : v;
}

// "AB12" -> row 11, column 27; no digits gives row -1; no letters column -1.
void cell_ref(const std::string& r, long long& row, long long& col) {
    size_t i = 0;
    col = 0;
    for (; i < r.size() && ((r[i] >= 'A' && r[i] <= 'Z') || (r[i] >= 'a' && r[i] <= 'z')); ++i)
        col = std::min<long long>(col * 26 + ((r[i] | 0x20) - 'a' + 1), INT_MAX);
    col -= 1;
    size_t d = r.find_first_of("0123456789", i);
    if (d == std::string::npos) {
        row = -1;
        return;
    }
    size_t e = r.find_first_not_of("0123456789", d);
    row = to_int(r.substr(d, e == std::string::npos ? std::string::npos : e - d)) - 1;
}

// Charges the document's budget a unit a node, a few thousand at a time:
// true once it is spent or a stop is raised, often enough to stop within a
// moment, seldom enough to cost nothing.
struct StopCheck {
    Work* work = nullptr;
    uint32_t calls = 0;
    bool now() { return (++calls & 0xFFF) == 0 && !work->charge(0x1000); }
};

std::vector<std::wstring> read_shared_strings(const ZipReader& zip, StopCheck& stop) {
    std::vector<std::wstring> strings;
    std::string xml;
    if (!zip.read("xl/sharedStrings.xml", xml)) return strings;
    size_t pos = 0, bytes = 0;
    XmlNode node;
    while (strings.size() < kMaxSharedStrings && bytes <= kMaxSstBytes && xml_next(xml, pos, node) && !stop.now()) {
        if (node.name != "si" || node.closing) continue;
        bytes += sizeof(std::wstring);
        if (node.self_closing) {
            strings.emplace_back();
            continue;
        }
        const size_t body = pos;
        const size_t end = skip_element(xml, pos, "si");
        strings.push_back(u16(inner_text(xml, body, end)));
        bytes += strings.back().size() * sizeof(wchar_t);
    }
    return strings;
}

// The text between "<v>" and "</v>" inside [from, to); false without "<v>".
bool value_text(const std::string& xml, size_t from, size_t to, std::string& out) {
    const std::string_view body(xml.data() + from, to - from);
    size_t v = body.find("<v>");
    if (v == std::string_view::npos) return false;
    v += 3;
    const size_t end = std::min(body.find("</v>", v), body.size());
    out = std::string(body.substr(v, end - v));
    return true;
}

// A number's text: as stored, or under the format of the cell's style.
std::wstring number_text(const std::string& raw, const std::map<std::string, std::string>& attrs,
                         const XlsxFormats* formats) {
    if (!formats) return u16(raw);
    char* end = nullptr;
    const double v = std::strtod(raw.c_str(), &end);
    if (raw.empty() || end != raw.c_str() + raw.size()) return u16(raw);
    auto s = attrs.find("s");
    const long long xf = s != attrs.end() ? to_int(s->second) : 0;
    const std::string code =
        xf >= 0 && size_t(xf) < formats->codes.size() ? formats->codes[size_t(xf)] : std::string();
    return u16(numfmt::format(v, code, formats->date1904));
}

// What the grids of one workbook may still take.
struct Budget {
    size_t cells = kMaxWorkbookCells;
    size_t chars = kMaxWorkbookChars;
    StopCheck stop;
};

// False when the part holds no cell with text, or when its grid would not
// fit in the budget left.
bool read_worksheet(const std::string& xml, const std::vector<std::wstring>& shared, const XlsxFormats* formats,
                    Budget& budget, Sheet& sheet) {
    long long cur_row = -1, cur_col = -1;
    long long max_row = -1, max_col = -1;
    std::vector<std::vector<std::wstring>> grid;
    size_t pos = 0;
    XmlNode node;
    while (xml_next(xml, pos, node)) {
        if (budget.stop.now()) return false;
        if (node.closing) continue;
        if (node.name == "row") {
            auto r = node.attrs.find("r");
            cur_row = r != node.attrs.end() ? to_int(r->second) - 1 : cur_row + 1;
            cur_col = -1;
            continue;
        }
        if (node.name != "c" || node.self_closing) continue;

        long long row = cur_row, col = cur_col + 1;
        auto r = node.attrs.find("r");
        if (r != node.attrs.end()) {
            if (r->second.empty()) row = col = -1;
            else cell_ref(r->second, row, col);
        }
        cur_col = col;

        const size_t body = pos;
        const size_t end = skip_element(xml, pos, "c");
        auto t = node.attrs.find("t");
        const std::string type = t != node.attrs.end() ? t->second : "n";
        std::wstring text;
        std::string raw;
        if (type == "s") {
            if (value_text(xml, body, end, raw)) {
                long long idx = to_int(raw);
                if (idx >= 0 && size_t(idx) < shared.size()) text = shared[size_t(idx)];
            }
        } else if (type == "inlineStr") {
            text = u16(inner_text(xml, body, end));
        } else if (value_text(xml, body, end, raw)) {
            // Values are element text like any other: a formula's string
            // result keeps its "&amp;" and "&#10;" otherwise.
            text = type == "n" ? number_text(decode_entities(raw), node.attrs, formats) : u16(decode_entities(raw));
        }

        if (row >= 0 && row < kMaxRows && col >= 0 && col < kMaxCols && !text.empty() &&
            text.size() <= budget.chars) {
            budget.chars -= text.size();
            if (grid.size() <= size_t(row)) grid.resize(size_t(row) + 1);
            auto& cells = grid[size_t(row)];
            if (cells.size() <= size_t(col)) cells.resize(size_t(col) + 1);
            cells[size_t(col)] = std::move(text);
            max_row = std::max(max_row, row);
            max_col = std::max(max_col, col);
        }
    }
    if (max_row < 0) return false;
    const size_t area = size_t(max_row + 1) * size_t(max_col + 1);
    if (area > budget.cells) return false;
    budget.cells -= area;
    sheet.name = L"Sheet";
    sheet.rows.assign(size_t(max_row) + 1, {});
    for (size_t i = 0; i < grid.size(); ++i) sheet.rows[i] = std::move(grid[i]);
    for (auto& cells : sheet.rows) cells.resize(size_t(max_col) + 1);
    return true;
}

}  // namespace

XlsxFormats read_xlsx_formats(const ZipReader& zip) {
    XlsxFormats out;
    std::string xml;
    if (zip.read("xl/workbook.xml", xml)) {
        size_t pos = 0;
        XmlNode node;
        while (xml_next(xml, pos, node)) {
            if (node.name != "workbookPr") continue;
            auto d = node.attrs.find("date1904");
            out.date1904 = d != node.attrs.end() && (d->second == "1" || d->second == "true");
            break;
        }
    }
    if (!zip.read("xl/styles.xml", xml)) return out;
    std::map<long long, std::string> custom;
    bool in_cell_xfs = false;
    size_t pos = 0;
    XmlNode node;
    while (xml_next(xml, pos, node)) {
        if (node.name == "cellXfs") {
            in_cell_xfs = !node.closing && !node.self_closing;
        } else if (node.name == "numFmt" && !node.closing) {
            auto id = node.attrs.find("numFmtId");
            auto code = node.attrs.find("formatCode");
            if (id != node.attrs.end() && code != node.attrs.end() && code->second.size() <= kMaxFormatCode)
                custom[to_int(id->second)] = decode_entities(code->second);
        } else if (node.name == "xf" && in_cell_xfs && !node.closing && out.codes.size() < kMaxStyles) {
            auto id = node.attrs.find("numFmtId");
            const long long n = id != node.attrs.end() ? to_int(id->second) : 0;
            auto c = custom.find(n);
            out.codes.push_back(c != custom.end() ? c->second : numfmt::builtin(unsigned(std::max(0LL, n))));
        }
    }
    return out;
}

bool parse_xlsx(const std::vector<uint8_t>& bytes, std::vector<Sheet>& sheets, std::string& err,
                const std::atomic<bool>* cancel, Cells cells) {
    Work work(cancel);
    return parse_xlsx(bytes, sheets, err, work, cells);
}

bool parse_xlsx(const std::vector<uint8_t>& bytes, std::vector<Sheet>& sheets, std::string& err, Work& work,
                Cells cells) {
    ZipReader zip;
    zip.set_work(&work);
    if (!zip.open(bytes)) {
        err = work.stopped() ? kStopped : "无法解析 xlsx（zip 结构损坏）";
        return false;
    }
    Budget budget;
    budget.stop.work = &work;
    const std::vector<std::wstring> shared = read_shared_strings(zip, budget.stop);
    XlsxFormats formats;
    if (cells == Cells::shown) formats = read_xlsx_formats(zip);
    const std::vector<std::string> parts = zip.match_prefix("xl/worksheets/sheet");
    if (parts.empty()) {
        err = "xlsx 中没有工作表";
        return false;
    }
    bool any = false;
    for (const auto& part : parts) {
        std::string xml;
        if (!zip.read(part, xml)) continue;
        Sheet sheet;
        if (!read_worksheet(xml, shared, cells == Cells::shown ? &formats : nullptr, budget, sheet)) continue;
        sheets.push_back(std::move(sheet));
        any = true;
    }
    if (work.stopped()) {
        err = kStopped;
        return false;
    }
    if (!any) {
        err = "xlsx 中未解析到单元格";
        return false;
    }
    return true;
}

}  // namespace xls
