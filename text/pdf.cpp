#include "text/pdf.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zlibwrap.h"
#include "core/os.h"
#include "core/util.h"
#include "text/pdf_content.h"
#include "text/pdf_fonts.h"
#include "text/pdf_objects.h"
#include "text/pdf_tokens.h"

namespace {

constexpr size_t npos = std::string_view::npos;

// Page processing stops once the text passes this size.
constexpr size_t kMaxText = 67108864;
// One page's content.
constexpr size_t kMaxPageContent = kMaxInflate;
// Levels of the page tree followed, for /Kids down and /Parent up.
constexpr int kMaxDepth = 64;
// Bytes of form content the pages of one document walk in all, a drawing
// counted as 1 KiB more: a form that draws itself, copied onto every page,
// is bounded once for the document, not once a page.
constexpr uint64_t kMaxFormWalk = uint64_t(64) << 20;
constexpr uint64_t kFormDrawCost = 1024;

enum class TypeTest { none, page, pages };

// What the first /Type of a body names.
TypeTest type_of(std::string_view body) {
    size_t k = body.find("/Type");
    if (k == npos) return TypeTest::none;
    size_t v = k + 5;
    while (v < body.size() && (body[v] == ' ' || body[v] == '\n' || body[v] == '\r')) ++v;
    std::string_view name = body.substr(v);
    if (name.substr(0, 6) == "/Pages") return TypeTest::pages;
    if (name.substr(0, 5) == "/Page") return TypeTest::page;
    return TypeTest::none;
}

bool has_text(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") != npos;
}

// The document's pages. Shared objects (resources, font dictionaries, fonts)
// and repeated pages are worked out once: the answer depends only on the
// object number, and hostile files repeat them.
class PdfText {
public:
    explicit PdfText(PdfDoc& doc) : doc_(doc) {}

    // The pages in the order of the page tree; where the tree is broken,
    // every page object in file order (top-level ones first, then those of
    // object streams), and without any page object every object.
    std::vector<int> list_pages() const {
        std::vector<int> pages;
        std::set<int> seen;
        int root = tree_root();
        if (root >= 0 && walk_tree(root, 0, seen, pages) && !pages.empty()) return pages;
        pages.clear();
        for (size_t i = 0; i < doc_.objs.size() && doc_.work.charge(64); ++i)
            if (type_of(doc_.head(i)) == TypeTest::page) pages.push_back(doc_.objs[i].num);
        for (const auto& [num, b] : doc_.packed)
            if (doc_.work.charge(64) && type_of(b) == TypeTest::page) pages.push_back(num);
        if (pages.empty())
            for (const ObjRange& r : doc_.objs) pages.push_back(r.num);
        return pages;
    }

    std::string run() {
        std::string text;
        int shown = 0;
        for (int num : list_pages()) {
            if (doc_.over_budget() || !doc_.work.charge(64)) break;
            auto [memo, fresh] = memo_.try_emplace(num);
            if (fresh) {
                std::string page;
                memo->second.shown = page_text(num, kMaxText - text.size(), page);
                if (memo->second.shown) {
                    append_separator(text, ++shown);
                    memo->second.off = text.size();
                    memo->second.len = page.size();
                    any_text_ = any_text_ || has_text(page);
                    text += page;
                    text += '\n';
                }
            } else if (memo->second.shown && doc_.work.charge(memo->second.len)) {
                std::string page = text.substr(memo->second.off, memo->second.len);
                append_separator(text, ++shown);
                text += page;
                text += '\n';
            }
            if (text.size() > kMaxText) break;
        }
        return text;
    }

    bool any_text() const { return any_text_; }

private:
    struct Memo {
        bool shown = false;
        size_t off = 0, len = 0;
    };

    static void append_separator(std::string& text, int n) {
        text += "----- 第 ";
        text += std::to_string(n);
        text += " 页 -----\n";
    }

    // The catalog's /Pages, the catalog named by the last /Root of the file
    // (in a trailer or a cross-reference stream); else the one /Pages node
    // without a parent.
    int tree_root() const {
        int pages = dict_ref(doc_.body_view(doc_.root()), "/Pages", 0);
        if (pages >= 0 && type_of(doc_.body_view(pages)) == TypeTest::pages) return pages;
        int root = -1;
        for (const auto& [num, at] : doc_.index) {
            std::string_view b = doc_.head(at);
            if (type_of(b) != TypeTest::pages || find_key(b, "/Parent") != npos) continue;
            if (root >= 0) return -1;
            root = num;
        }
        return root;
    }

    // False when a kid is missing or neither a page nor a node.
    bool walk_tree(int node, int depth, std::set<int>& seen, std::vector<int>& pages) const {
        if (depth > kMaxDepth || !seen.insert(node).second) return false;
        std::string_view body = doc_.body_view(node);
        if (!doc_.work.charge(body.size() + 64)) return false;
        for (int kid : array_refs(dict_array(doc_, body, "/Kids"), body.size())) {
            switch (type_of(doc_.body_view(kid))) {
            case TypeTest::page: pages.push_back(kid); break;
            case TypeTest::pages:
                if (!walk_tree(kid, depth + 1, seen, pages)) return false;
                break;
            default: return false;
            }
        }
        return true;
    }

    // False when the page shows nothing: not a page, or no content.
    bool page_text(int num, size_t room, std::string& out) {
        std::string_view page = doc_.body_view(num);
        if (page.empty() || type_of(page) == TypeTest::none || !doc_.work.charge(page.size())) return false;
        std::string content = page_content(page);
        if (content.empty()) return false;
        FontTable own;
        const FontTable* fonts = page_fonts(page, own);
        content_lines(
            content, *fonts, out, room,
            [this](std::string_view name, const FontTable* f, PdfForm& form) { return find_form(name, f, form); },
            &doc_.work);
        res_text_.erase(&own);
        return true;
    }

    // The fonts of the page's resources, or of the nearest parent's that has
    // them (resources are inherited through the page tree). What a node
    // passes down is kept: a parent of many pages is searched once.
    const FontTable* page_fonts(std::string_view page, FontTable& own) {
        if (find_key(page, "/Resources") != npos) return resource_fonts(page, -1, &own);
        std::vector<int> path;
        std::set<int> seen;
        const FontTable* found = &own;
        for (int num = dict_ref(page, "/Parent", 0); num >= 0 && path.size() <= kMaxDepth && seen.insert(num).second;) {
            auto known = inherited_.find(num);
            if (known != inherited_.end()) {
                found = known->second;
                break;
            }
            path.push_back(num);
            std::string_view node = doc_.body_view(num);
            doc_.work.charge(node.size());
            if (find_key(node, "/Resources") != npos) {
                found = resource_fonts(node, num, nullptr);
                break;
            }
            num = dict_ref(node, "/Parent", 0);
        }
        if (found == &own) found = &no_fonts_;
        for (int n : path) inherited_[n] = found;
        return found;
    }

    // The fonts of the /Resources of `node`, object `num` (-1: the page at
    // hand, whose inline resources go to `own`).
    const FontTable* resource_fonts(std::string_view node, int num, FontTable* own) {
        int res = dict_ref(node, "/Resources", 0);
        const FontTable* table;
        std::string_view text = node;
        if (res >= 0) {
            text = doc_.body_view(res);
            auto it = res_tables_.find(res);
            if (it == res_tables_.end()) it = res_tables_.emplace(res, fonts_of(text, nullptr)).first;
            table = it->second;
        } else if (num < 0) {
            table = fonts_of(node, own);
        } else {
            auto it = node_tables_.find(num);
            if (it == node_tables_.end()) it = node_tables_.emplace(num, fonts_of(node, nullptr)).first;
            table = it->second;
        }
        res_text_[table] = text;
        return table;
    }

    // A form XObject named in the resources whose fonts are `fonts`.
    bool find_form(std::string_view name, const FontTable* fonts, PdfForm& form) {
        const auto& names = xobjects(fonts);
        auto n = names.find(name);
        if (n == names.end()) return false;
        const int obj = n->second;
        auto [it, fresh] = forms_.try_emplace(obj);
        if (fresh) {
            std::string_view body = doc_.body_view(obj);
            PdfForm& f = it->second;
            f.num = obj;
            if (find_key(body, "/Form") == npos || !doc_.stream(obj, f.content)) {
                f.num = -1;
            } else {
                f.fonts = find_key(body, "/Resources") != npos ? resource_fonts(body, obj, nullptr) : nullptr;
                TokenReader rd(dict_array(doc_, body, "/Matrix"));
                Tok t;
                for (int i = 0; i < 6 && rd.next(t) && t.kind == TokKind::number; ++i) f.matrix[i] = t.num;
            }
        }
        if (it->second.num < 0) return false;
        const uint64_t cost = it->second.content.size() + kFormDrawCost;
        if (cost > form_room_) return false;
        form_room_ -= cost;
        form = it->second;
        return true;
    }

    // Name -> object of the XObjects of the resources whose fonts are
    // `fonts`, read once per resources: a content that draws many names
    // does not search the resources again for each.
    const std::map<std::string, int, std::less<>>& xobjects(const FontTable* fonts) {
        static const std::map<std::string, int, std::less<>> kNone;
        auto r = res_text_.find(fonts);
        if (r == res_text_.end()) return kNone;
        auto [it, fresh] = xobjects_.try_emplace(r->second.data());
        if (!fresh) return it->second;
        size_t x = find_key(r->second, "/XObject");
        if (x == npos) return it->second;
        std::string_view dict = r->second.substr(x);
        int num = dict_ref(dict, "/XObject", 0);
        if (num >= 0) dict = doc_.body_view(num);
        // Only the first dictionary: what follows it is no XObject.
        if (size_t open = dict.find("<<"); open != npos) dict = dict_at(dict, open);
        doc_.work.charge(dict.size());
        for (size_t p = dict.find('/'); p != npos; p = dict.find('/', p + 1)) {
            size_t q = p + 1;
            while (q < dict.size() && !is_delim(static_cast<unsigned char>(dict[q])) && !pdf_is_space(dict[q])) ++q;
            const int obj = ref_at(dict, q);
            if (obj >= 0) it->second.emplace(std::string(dict.substr(p + 1, q - p - 1)), obj);
        }
        return it->second;
    }

    std::string page_content(std::string_view page) {
        std::string content, s;
        size_t c = find_key(page, "/Contents");
        if (c == npos) return content;
        int num = ref_at(page, c);
        if (num >= 0) {
            // A reference to an array of streams is rare but allowed.
            std::string_view arr = dict_array(doc_, page, "/Contents");
            if (arr.empty()) {
                if (doc_.stream(num, s)) content.swap(s);
                return content;
            }
        }
        for (int part : array_refs(dict_array(doc_, page, "/Contents"), page.size() + 1)) {
            if (content.size() >= kMaxPageContent) break;
            if (doc_.stream(part, s)) content += s;
            content += '\n';
        }
        return content;
    }

    // The fonts of a resources text: its font dictionary follows "/Font"
    // inline or is the object named there. A table not kept for an object
    // goes to `own` when given.
    const FontTable* fonts_of(std::string_view res, FontTable* own) {
        size_t f = res.find("/Font");
        std::string_view dict = f == npos ? std::string_view() : res.substr(f);
        int num = dict_ref(dict, "/Font", 0);
        if (num < 0) {
            if (own) {
                *own = build_table(dict);
                return own;
            }
            tables_.push_back(build_table(dict));
            return &tables_.back();
        }
        auto it = dict_tables_.find(num);
        if (it == dict_tables_.end()) {
            tables_.push_back(build_table(doc_.body_view(num)));
            it = dict_tables_.emplace(num, &tables_.back()).first;
        }
        return it->second;
    }

    FontTable build_table(std::string_view dict) {
        FontTable table;
        for (size_t p = dict.find('/'); p != npos; p = dict.find('/', p + 1)) {
            size_t q = p + 1;
            while (q < dict.size() && !is_delim(static_cast<unsigned char>(dict[q])) && !pdf_is_space(dict[q])) ++q;
            std::string_view name = dict.substr(p + 1, q - p - 1);
            if (name.empty() || name == "Font") continue;
            int font = ref_at(dict, q);
            if (font < 0) continue;
            auto it = fonts_.find(font);
            if (it == fonts_.end()) it = fonts_.emplace(font, load_font(doc_, doc_.body_view(font), shared_)).first;
            table[std::string(name)] = &it->second;
        }
        return table;
    }

    PdfDoc& doc_;
    bool any_text_ = false;
    std::map<int, Memo> memo_;                      // by page object
    std::map<int, const FontTable*> res_tables_;    // by resources object
    std::map<int, const FontTable*> node_tables_;   // by page-tree node with inline resources
    std::map<int, const FontTable*> dict_tables_;   // by font-dictionary object
    std::deque<FontTable> tables_;
    std::map<int, PdfFont> fonts_;                  // by font object
    std::map<const FontTable*, std::string_view> res_text_;  // the resources each table came from
    // by the resources text (kept by the document while it lives)
    std::map<const char*, std::map<std::string, int, std::less<>>> xobjects_;
    std::map<int, PdfForm> forms_;                  // by form object; num -1 when it is no form
    uint64_t form_room_ = kMaxFormWalk;             // form walking the pages may still do
    FontShared shared_;
    std::map<int, const FontTable*> inherited_;     // by page-tree node: the fonts its pages inherit
    const FontTable no_fonts_;
};

}  // namespace

namespace {

ExtractResult from_doc(PdfDoc& doc) {
    ExtractResult r;
    if (doc.objs.empty() && doc.packed.empty()) {
        r.note = "无法解析 PDF 对象结构";
        return r;
    }
    if (doc.encrypted()) {
        r.note = "PDF 已加密，需解密后才能提取正文";
        return r;
    }
    PdfText text(doc);
    r.text = text.run();
    collapse_blank(r.text);
    r.ok = text.any_text();
    if (!r.ok) {
        r.text.clear();
        r.note = "PDF 无可提取文本（可能为扫描版图片 PDF，需 OCR）";
    }
    return r;
}

}  // namespace

ExtractResult from_pdf(std::vector<uint8_t> bytes, Work& work) {
    PdfDoc doc(work);
    doc.scan(std::move(bytes));
    return from_doc(doc);
}

ExtractResult from_pdf(std::vector<uint8_t> bytes) {
    Work work(nullptr, kMaxPdfWork);
    return from_pdf(std::move(bytes), work);
}

ExtractResult from_pdf(const PdfSource& src, Work& work) {
    PdfDoc doc(work);
    doc.scan(src);
    return from_doc(doc);
}

ExtractResult from_pdf(const PdfSource& src, const std::atomic<bool>* cancel) {
    Work work(cancel, kMaxPdfWork);
    return from_pdf(src, work);
}

ExtractResult from_pdf_file(const std::wstring& path, const std::atomic<bool>* cancel) {
    Work work(cancel, kMaxPdfWork);
    return from_pdf_file(path, work);
}

ExtractResult from_pdf_file(const std::wstring& path, Work& work) {
    os::File f;
    PdfSource src;
    uint64_t size = 0;
    if (!f.open_read(path) || !pdf_file_source(f, src) || !f.size(size) || size > kMaxReadFile) {
        ExtractResult r;
        r.note = "文件无法读取";
        return r;
    }
    return from_pdf(src, work);
}
