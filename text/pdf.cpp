#include "text/pdf.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zlibwrap.h"
#include "core/files.h"
#include "core/os.h"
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
// Bytes of form content the pages of one document walk in all, a drawing
// counted as 1 KiB more: a form that draws itself, copied onto every page,
// is bounded once for the document, not once a page.
constexpr uint64_t kMaxFormWalk = uint64_t(64) << 20;
constexpr uint64_t kFormDrawCost = 1024;

bool has_text(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") != npos;
}

// The document's pages. Shared objects (resources, font dictionaries, fonts)
// and repeated pages are worked out once: the answer depends only on the
// object number, and hostile files repeat them.
class PdfText {
public:
    explicit PdfText(PdfDoc& doc) : doc_(doc) {}

    std::string run() {
        std::string text;
        int shown = 0;
        for (int num : pdf_pages(doc_, SIZE_MAX)) {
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

    // False when the page shows nothing: not a page, or no content.
    bool page_text(int num, size_t room, std::string& out) {
        std::string_view page = doc_.body_view(num);
        if (page.empty() || !pdf_tree_node(page) || !doc_.work.charge(page.size())) return false;
        std::string content = page_content(page);
        if (content.empty()) return false;
        FontTable own;
        const FontTable* fonts = page_fonts(num, page, own);
        content_lines(
            content, *fonts, out, room,
            [this](std::string_view name, const FontTable* f, PdfForm& form) { return find_form(name, f, form); },
            &doc_.work);
        res_text_.erase(&own);
        return true;
    }

    // The fonts of the page's resources, or of the nearest parent's that has
    // them (resources are inherited through the page tree).
    const FontTable* page_fonts(int num, std::string_view page, FontTable& own) {
        const int owner = pdf_resources_owner(doc_, num, owners_);
        if (owner == num) return resource_fonts(page, -1, &own);
        if (owner < 0) return &no_fonts_;
        return resource_fonts(doc_.body_view(owner), owner, nullptr);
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
        if (fresh) it->second = named_refs(doc_, sub_dict(doc_, r->second, "/XObject"));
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
    std::map<int, int> owners_;                     // by page-tree node: whose resources its pages inherit
    const FontTable no_fonts_;
};

}  // namespace

namespace {

ExtractResult from_doc(PdfDoc& doc) {
    ExtractResult r;
    if (!pdf_opens(doc, "PDF 已加密，需解密后才能提取正文", r.note)) return r;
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
