/*
 * Pulls plain text out of two zip-based formats. For OpenDocument it passes the body of
 * content.xml to the markup extractor. For EPUB it follows META-INF/container.xml to the package
 * document and maps each manifest item id to its href. It then reads the spine's itemrefs in
 * order, resolving each href against the package document's folder and appending each page's HTML
 * text. Text stops growing at kMaxDoc.
 */
#include "text/odf.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/ascii.h"
#include "text/markup.h"

namespace {

constexpr size_t kMaxDoc = 67108864;  // like the Office text

// The folder part of a path in the package, with its '/'.
std::string folder_of(const std::string& path) {
    // For "OEBPS/content.opf" this gives "OEBPS/"; a name without '/' gives "", so hrefs resolve
    // from the package root.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A manifest href to a name in the package: %-escapes decoded, "./" and
// "../" resolved against the folder of the package document, any fragment
// dropped.
std::string package_path(const std::string& base, std::string href) {
    href = href.substr(0, href.find('#'));
    std::string decoded;
    for (size_t i = 0; i < href.size(); ++i) {
        // A '%' not followed by two hex digits is kept as it stands.
        if (href[i] == '%' && i + 2 < href.size() && hex_value(href[i + 1]) >= 0 && hex_value(href[i + 2]) >= 0) {
            decoded += char(hex_value(href[i + 1]) * 16 + hex_value(href[i + 2]));
            i += 2;
        } else {
            decoded += href[i];
        }
    }
    std::vector<std::string> parts;
    // An href starting with '/' is taken from the package root, without the base.
    std::string joined = decoded.empty() || decoded[0] != '/' ? base + decoded : decoded.substr(1);
    size_t start = 0;
    for (size_t i = 0; i <= joined.size(); ++i) {
        if (i < joined.size() && joined[i] != '/') continue;
        const std::string part = joined.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".") continue;
        // Example: base "OEBPS/" and href "../Text/ch%201.xhtml#p3" become "OEBPS/../Text/ch
        // 1.xhtml", and the ".." drops "OEBPS", giving "Text/ch 1.xhtml"; a ".." with nothing left
        // to drop is ignored.
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

}  // namespace

ExtractResult from_odf(const ZipReader& zip, Work& work) {
    ExtractResult r;
    std::string xml;
    if (!zip.read("content.xml", xml)) {
        r.note = "不是有效的 OpenDocument 文档（缺少 content.xml）";
        return r;
    }
    // The body alone: the automatic styles before it hold no text.
    const size_t body = xml.find("<office:body");
    markup::append_text(std::string_view(xml).substr(body == std::string::npos ? 0 : body), markup::Kind::odf,
                        r.text, work, kMaxDoc);
    r.ok = true;
    return r;
}

ExtractResult from_epub(const ZipReader& zip, Work& work) {
    ExtractResult r;
    std::string container;
    std::string opf_path;
    if (zip.read("META-INF/container.xml", container)) {
        markup::for_each_start_tag(container, "rootfile", [&](std::string_view tag) {
            opf_path = markup::attribute(tag, "full-path");
            // opf_path holds the full-path of the last rootfile read; the callback returns true
            // only while it is still empty.
            return opf_path.empty();
        });
    }
    std::string opf;
    if (opf_path.empty() || !zip.read(opf_path, opf)) {
        r.note = "不是有效的 EPUB 电子书（找不到内容清单）";
        return r;
    }
    const std::string base = folder_of(opf_path);
    std::unordered_map<std::string, std::string> hrefs;
    markup::for_each_start_tag(opf, "item", [&](std::string_view tag) {
        // emplace keeps the first href of a repeated id.
        hrefs.emplace(markup::attribute(tag, "id"), markup::attribute(tag, "href"));
        return work.charge(tag.size());
    });
    std::vector<std::string> spine;
    markup::for_each_start_tag(opf, "itemref", [&](std::string_view tag) {
        auto it = hrefs.find(markup::attribute(tag, "idref"));
        // Itemrefs with an unknown idref or an empty href are skipped; a repeated itemref is read
        // again.
        if (it != hrefs.end() && !it->second.empty()) spine.push_back(package_path(base, it->second));
        return work.charge(tag.size());
    });
    for (const std::string& part : spine) {
        if (!work.ok() || r.text.size() >= kMaxDoc) break;
        std::string page;
        if (!zip.read(part, page)) continue;
        markup::append_text(page, markup::Kind::html, r.text, work, kMaxDoc);
        // Each spine document's text ends its own line, so the next does not run into it.
        if (!r.text.empty() && r.text.back() != '\n') r.text += '\n';
    }
    r.ok = true;
    return r;
}
