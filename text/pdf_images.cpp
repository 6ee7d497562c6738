#include "text/pdf_images.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zlibwrap.h"
#include "text/ccitt.h"
#include "text/pdf_filters.h"
#include "text/pdf_objects.h"
#include "text/pdf_tokens.h"
#include "text/text_common.h"

namespace {

constexpr size_t npos = std::string_view::npos;
// Levels of q/Q nesting kept.
constexpr int kMaxDepth = 64;
// Pages looked at: a page costs a lookup even when it holds text.
constexpr size_t kMaxPagesSeen = 100000;
// Components of one sample (CMYK has four; DeviceN may have more).
constexpr int kMaxComponents = 32;

// The part of a content stream that places an image: its matrix.
struct Matrix {
    double m[6] = {1, 0, 0, 1, 0, 0};

    // this = a × this, as "cm" does to the current matrix.
    void premultiply(const double a[6]) {
        const double r[6] = {a[0] * m[0] + a[1] * m[2],        a[0] * m[1] + a[1] * m[3],
                             a[2] * m[0] + a[3] * m[2],        a[2] * m[1] + a[3] * m[3],
                             a[4] * m[0] + a[5] * m[2] + m[4], a[4] * m[1] + a[5] * m[3] + m[5]};
        std::copy(r, r + 6, m);
    }
};

// Pixels per inch of `pixels` spread over `points`; 0 when the page does not say.
double resolution(int pixels, double points) {
    const double dpi = pixels * 72.0 / points;
    return std::isfinite(dpi) && points > 0 && dpi < 1e6 ? dpi : 0;
}

// The value after `key` read as a whole number within [lo, hi].
bool int_key(const PdfDoc& doc, std::string_view dict, std::string_view key, int lo, int hi, int& out) {
    double v = 0;
    if (!dict_number(doc, dict, key, v) || !(v >= lo && v <= hi)) return false;
    out = static_cast<int>(v);
    return true;
}

bool flag_key(std::string_view dict, std::string_view key) {
    size_t k = find_key(dict, key);
    while (k < dict.size() && pdf_is_space(dict[k])) ++k;
    return k < dict.size() && dict.compare(k, 4, "true") == 0;
}

// How an image's samples become gray.
struct ColorSpace {
    int components = 1;
    bool indexed = false;
    int base = 1;          // components of an indexed space's base
    int hival = 0;
    std::string lookup;    // (hival + 1) × base bytes
    std::string note;      // why the space is not read
};

int components_of(const PdfDoc& doc, std::string_view space) {
    if (space.find("Gray") != npos) return 1;
    if (space.find("CMYK") != npos) return 4;
    if (size_t k = space.find("/ICCBased"); k != npos) {
        const int ref = ref_at(space, k + 9);
        int n = 3;
        if (ref >= 0 && int_key(doc, doc.body_view(ref), "/N", 1, kMaxComponents, n)) return n;
    }
    return 3;
}

// The /ColorSpace of an image: a name, an array inline or an object holding one.
ColorSpace color_space(PdfDoc& doc, std::string_view dict, const std::map<std::string, int, std::less<>>& named) {
    ColorSpace cs;
    size_t k = find_key(dict, "/ColorSpace");
    if (k == npos) return cs;
    std::string_view space = dict.substr(k);
    const int ref = ref_at(dict, k);
    if (ref >= 0) {
        space = doc.body_view(ref);
    } else {
        while (k < dict.size() && pdf_is_space(dict[k])) ++k;
        if (k < dict.size() && dict[k] == '[') {
            space = array_at(dict, k);
        } else if (k < dict.size() && dict[k] == '/') {
            size_t e = k + 1;
            while (e < dict.size() && !is_delim(static_cast<unsigned char>(dict[e])) && !pdf_is_space(dict[e])) ++e;
            space = dict.substr(k, e - k);
            // A name of the page's /ColorSpace resources.
            auto it = named.find(space.substr(1));
            if (it != named.end()) space = doc.body_view(it->second);
        }
    }
    if (space.find("/Indexed") == npos) {
        cs.components = components_of(doc, space);
        return cs;
    }
    // [/Indexed base hival lookup]: the lookup is a string or a stream.
    cs.indexed = true;
    // The base lies before the lookup, whose string bytes could name anything.
    cs.base = components_of(doc, space.substr(0, space.find_first_of("(<")));
    std::vector<Tok> toks;
    TokenReader rd(space);
    Tok t;
    while (toks.size() < 64 && rd.next(t)) toks.push_back(t);
    while (!toks.empty() && toks.back().text == "]") toks.pop_back();
    size_t hi = npos;
    if (toks.size() >= 2 && (toks.back().kind == TokKind::literal || toks.back().kind == TokKind::hex)) {
        cs.lookup = toks.back().text;
        hi = toks.size() - 2;
    } else if (toks.size() >= 4 && toks.back().text == "R") {
        const double num = toks[toks.size() - 3].num;
        if (num >= 0 && num < 1e9 && !doc.stream(static_cast<int>(num), cs.lookup)) cs.lookup.clear();
        hi = toks.size() - 4;
    }
    if (hi == npos || toks[hi].kind != TokKind::number || !(toks[hi].num >= 0 && toks[hi].num <= 255)) {
        cs.note = "索引色图像的调色板无法读取";
        return cs;
    }
    cs.hival = static_cast<int>(toks[hi].num);
    return cs;
}

// Gray of one pixel's components, each 0..255.
uint8_t gray_of(const int* c, int n) {
    if (n >= 4) {
        // CMYK: the ink removes light.
        const int r = 255 - std::min(255, c[0] + c[3]);
        const int g = 255 - std::min(255, c[1] + c[3]);
        const int b = 255 - std::min(255, c[2] + c[3]);
        return static_cast<uint8_t>((299 * r + 587 * g + 114 * b) / 1000);
    }
    if (n == 3) return static_cast<uint8_t>((299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000);
    return static_cast<uint8_t>(c[0]);
}

// An image's dictionary as it bears on decoding.
struct ImageDict {
    int width = 0, height = 0, bits = 8;
    bool mask = false;
    bool inverted = false;  // /Decode [1 0]
    ColorSpace space;
};

// Raw samples to gray; `data` holds at least the rows it covers, shorter
// data leaving the rest white.
void samples_to_gray(const std::string& data, const ImageDict& d, GrayImage& out) {
    const int comps = d.mask || d.space.indexed ? 1 : d.space.components;
    const size_t stride = (static_cast<size_t>(d.width) * comps * d.bits + 7) / 8;
    const int max_sample = (1 << std::min(d.bits, 8)) - 1;
    out.width = d.width;
    out.height = d.height;
    out.pixels.assign(static_cast<size_t>(d.width) * d.height, 255);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    int c[kMaxComponents];
    for (int y = 0; y < d.height && (static_cast<size_t>(y) + 1) * stride <= data.size(); ++y) {
        const uint8_t* row = bytes + static_cast<size_t>(y) * stride;
        uint8_t* px = out.pixels.data() + static_cast<size_t>(y) * d.width;
        for (int x = 0; x < d.width; ++x) {
            for (int i = 0; i < comps; ++i) {
                const size_t s = static_cast<size_t>(x) * comps + i;
                int v;
                if (d.bits == 8) {
                    v = row[s];
                } else if (d.bits == 16) {
                    v = row[2 * s];
                } else {
                    const size_t bit = s * d.bits;
                    v = (row[bit >> 3] >> (8 - d.bits - (bit & 7))) & max_sample;
                }
                c[i] = v;
            }
            if (d.mask) {
                // Sample 0 paints the mask's colour, taken as black, unless /Decode swaps.
                px[x] = (c[0] == 0) != d.inverted ? 0 : 255;
            } else if (d.space.indexed) {
                const size_t at = static_cast<size_t>(std::min(c[0], d.space.hival)) * d.space.base;
                int base[kMaxComponents] = {};
                for (int i = 0; i < d.space.base; ++i)
                    base[i] = at + i < d.space.lookup.size() ? static_cast<uint8_t>(d.space.lookup[at + i]) : 0;
                px[x] = gray_of(base, d.space.base);
            } else {
                if (max_sample != 255)
                    for (int i = 0; i < comps; ++i) c[i] = c[i] * 255 / max_sample;
                px[x] = gray_of(c, comps);
                if (d.inverted) px[x] = static_cast<uint8_t>(255 - px[x]);
            }
        }
    }
}

// The parameters of the filter at `index` of a chain: /DecodeParms is one
// dictionary for the first filter or an array with one for each.
std::string_view filter_parms(const PdfDoc& doc, std::string_view dict, size_t index) {
    size_t p = find_key(dict, "/DecodeParms");
    if (p == npos) p = find_key(dict, "/DP");
    if (p == npos) return {};
    if (const int ref = ref_at(dict, p); ref >= 0) return index == 0 ? doc.body_view(ref) : std::string_view();
    while (p < dict.size() && pdf_is_space(dict[p])) ++p;
    if (p >= dict.size()) return {};
    if (dict[p] == '<') return index == 0 ? dict_at(dict, p) : std::string_view();
    if (dict[p] != '[') return {};
    std::string_view arr = array_at(dict, p);
    size_t n = 0;
    for (size_t i = 0; i < arr.size();) {
        while (i < arr.size() && pdf_is_space(arr[i])) ++i;
        if (i >= arr.size()) break;
        if (arr.compare(i, 2, "<<") == 0) {
            std::string_view d = dict_at(arr, i);
            if (n++ == index) return d;
            i += d.size() + 4;
        } else if (arr.compare(i, 4, "null") == 0) {
            if (n++ == index) return {};
            i += 4;
        } else {
            break;
        }
    }
    return {};
}

// Whether `op` stands at `i` as a whole token of a content stream.
bool op_at(std::string_view s, size_t i, std::string_view op) {
    auto boundary = [&](size_t k) {
        return k >= s.size() || pdf_is_space(s[k]) || is_delim(static_cast<unsigned char>(s[k]));
    };
    return s.compare(i, op.size(), op) == 0 && (i == 0 || boundary(i - 1)) && boundary(i + op.size());
}

size_t find_op(std::string_view s, std::string_view op, size_t from) {
    for (size_t i = s.find(op, from); i != npos; i = s.find(op, i + 1))
        if (op_at(s, i, op)) return i;
    return npos;
}

// An inline image's dictionary with its abbreviated keys and values
// written out, so that it reads as an image XObject's.
std::string expand_inline(std::string_view d) {
    static const std::map<std::string_view, std::string_view> kFull = {
        {"W", "Width"},       {"H", "Height"},       {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"},
        {"F", "Filter"},      {"DP", "DecodeParms"}, {"D", "Decode"},             {"IM", "ImageMask"},
        {"G", "DeviceGray"},  {"RGB", "DeviceRGB"},  {"CMYK", "DeviceCMYK"},      {"I", "Indexed"},
    };
    std::string out;
    for (size_t i = 0; i < d.size();) {
        if (d[i] != '/') {
            out += d[i++];
            continue;
        }
        size_t e = i + 1;
        while (e < d.size() && !pdf_is_space(d[e]) && !is_delim(static_cast<unsigned char>(d[e]))) ++e;
        auto it = kFull.find(d.substr(i + 1, e - i - 1));
        out += '/';
        out += it == kFull.end() ? d.substr(i + 1, e - i - 1) : it->second;
        i = e;
    }
    return out;
}

// An image written into the content between BI and EI.
struct InlineImage {
    std::string dict;
    std::string_view data;
};

// The content with each inline image replaced by "n BI", n its place in
// `images`: its data is no content to tokenize. An image without its ID or
// EI ends the content there.
std::string cut_inline_images(std::string_view s, std::vector<InlineImage>& images) {
    std::string out;
    size_t from = 0;
    for (;;) {
        const size_t bi = find_op(s, "BI", from);
        const size_t id = bi == npos ? npos : find_op(s, "ID", bi + 2);
        // The data starts after one white-space byte and ends before EI.
        const size_t data = id == npos ? npos : id + 3;
        size_t ei = data;
        while (ei != npos && ei < s.size() && !(pdf_is_space(s[ei - 1]) && op_at(s, ei, "EI"))) ei = s.find("EI", ei + 1);
        if (bi == npos || ei == npos || ei >= s.size() || images.size() >= 4096) {
            out.append(s.substr(from, bi == npos ? npos : bi - from));
            return out;
        }
        out.append(s.substr(from, bi - from));
        out += ' ' + std::to_string(images.size()) + " BI ";
        images.push_back({expand_inline(s.substr(bi + 2, id - bi - 2)), s.substr(data, ei - 1 - data)});
        from = ei + 2;
    }
}

// Turns the bitmap over as the page draws it: mirrored where the matrix
// runs right to left, upside down where it runs upward from the image's top.
void orient(GrayImage& img, const Matrix& ctm) {
    const double* m = ctm.m;
    if (m[1] != 0 || m[2] != 0) return;  // turned or sheared: drawn as stored
    const size_t w = static_cast<size_t>(img.width);
    if (m[0] < 0)
        for (size_t y = 0; y < static_cast<size_t>(img.height); ++y)
            std::reverse(img.pixels.begin() + y * w, img.pixels.begin() + (y + 1) * w);
    if (m[3] < 0)
        for (size_t top = 0, bottom = img.height - 1u; top < bottom; ++top, --bottom)
            std::swap_ranges(img.pixels.begin() + top * w, img.pixels.begin() + (top + 1) * w,
                             img.pixels.begin() + bottom * w);
}

class PageImages {
public:
    PageImages(PdfDoc& doc, ScanImages& out) : doc_(doc), out_(out) {}

    void run() {
        const std::vector<int> pages = pdf_pages(doc_, kMaxPagesSeen);
        for (size_t i = 0; i < pages.size() && doc_.work.ok(); ++i) {
            PageImage page;
            page.page = static_cast<int>(i) + 1;
            if (read_page(pages[i], page)) out_.pages.push_back(std::move(page));
            if (full_) {
                out_.note = "扫描页过多，只读取前 " + std::to_string(kMaxImagePages) + " 页";
                break;
            }
        }
    }

private:
    // Images a page draws: which object, and the matrix it is drawn with.
    struct Drawn {
        int obj = -1;     // an image XObject, or -1 - n for inline image n
        Matrix ctm;
    };

    std::string_view dict_of(const Drawn& d) const {
        return d.obj >= 0 ? doc_.body_view(d.obj) : std::string_view(inline_[static_cast<size_t>(-1 - d.obj)].dict);
    }

    // The page's resources, or the nearest parent's.
    std::string_view resources(int page) {
        const int owner = pdf_resources_owner(doc_, page, owners_);
        return owner < 0 ? std::string_view() : sub_dict(doc_, doc_.body_view(owner), "/Resources");
    }

    std::string content(std::string_view page) {
        std::string all, part;
        const size_t c = find_key(page, "/Contents");
        if (c == npos) return all;
        std::string_view arr = dict_array(doc_, page, "/Contents");
        if (arr.empty()) {
            if (doc_.stream(ref_at(page, c), part)) all.swap(part);
            return all;
        }
        for (int num : array_refs(arr, page.size() + 1)) {
            if (all.size() >= kMaxInflate) break;
            if (doc_.stream(num, part)) all += part;
            all += '\n';
        }
        return all;
    }

    // False when the page shows text or draws no image.
    bool read_page(int num, PageImage& out) {
        std::string_view page = doc_.body_view(num);
        if (page.empty() || !pdf_tree_node(page) || !doc_.work.charge(page.size() + 64)) return false;
        const std::string_view res = resources(num);
        const auto xobjects = named_refs(doc_, sub_dict(doc_, res, "/XObject"));
        inline_.clear();
        // The inline images' data lies in `stream`, which outlives them.
        const std::string stream = content(page);
        const std::string text = cut_inline_images(stream, inline_);
        std::vector<Drawn> drawn;
        if (!walk_content(text, xobjects, drawn) || drawn.empty()) return false;
        // The largest picture is the scan; the others are stamps and logos.
        const Drawn* best = nullptr;
        uint64_t best_pixels = 0;
        for (const Drawn& d : drawn) {
            std::string_view dict = dict_of(d);
            double w = 0, h = 0;
            dict_number(doc_, dict, "/Width", w);
            dict_number(doc_, dict, "/Height", h);
            const double pixels = w * h;
            if (!best || (pixels > static_cast<double>(best_pixels) && pixels < 1e18)) {
                best = &d;
                best_pixels = pixels > 0 && pixels < 1e18 ? static_cast<uint64_t>(pixels) : 0;
            }
        }
        if (out_.pages.size() >= static_cast<size_t>(kMaxImagePages)) {
            full_ = true;
            return false;
        }
        const auto spaces = named_refs(doc_, sub_dict(doc_, res, "/ColorSpace"));
        std::string raw;
        if (best->obj < 0) {
            raw = inline_[static_cast<size_t>(-1 - best->obj)].data;
        } else if (!doc_.raw_stream(best->obj, raw)) {
            out.note = "图像数据无法读取";
            return true;
        }
        if (decode_image(dict_of(*best), raw, spaces, out.image, out.note)) {
            orient(out.image, best->ctm);
            const double* m = best->ctm.m;
            out.image.dpi_x = resolution(out.image.width, std::hypot(m[0], m[1]));
            out.image.dpi_y = resolution(out.image.height, std::hypot(m[2], m[3]));
        }
        return true;
    }

    // The images a content draws, with their matrices; false when it shows text.
    bool walk_content(std::string_view content, const std::map<std::string, int, std::less<>>& xobjects,
                      std::vector<Drawn>& drawn) {
        std::vector<Matrix> stack;
        Matrix ctm;
        double nums[6] = {};
        int n = 0;
        std::string name;
        TokenReader rd(content);
        Tok t;
        while (rd.next(t)) {
            if (!doc_.work.charge(t.text.size() + 8)) return false;
            if (t.kind == TokKind::number) {
                std::move(nums + 1, nums + 6, nums);
                nums[5] = t.num;
                n = std::min(n + 1, 6);
                continue;
            }
            if (t.kind == TokKind::name) {
                name = t.text;
            } else if (t.kind == TokKind::keyword) {
                const std::string& op = t.text;
                if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") return false;
                if (op == "q" && stack.size() < kMaxDepth) {
                    stack.push_back(ctm);
                } else if (op == "Q" && !stack.empty()) {
                    ctm = stack.back();
                    stack.pop_back();
                } else if (op == "cm" && n == 6) {
                    ctm.premultiply(nums);
                } else if (op == "Do") {
                    auto it = xobjects.find(name);
                    if (it != xobjects.end() && find_key(doc_.body_view(it->second), "/Image") != npos &&
                        drawn.size() < 4096)
                        drawn.push_back({it->second, ctm});
                } else if (op == "BI" && n > 0 && nums[5] >= 0 && nums[5] < static_cast<double>(inline_.size())) {
                    drawn.push_back({-1 - static_cast<int>(nums[5]), ctm});
                }
            }
            n = 0;
        }
        return true;
    }

    // The image of dictionary `dict` over its data as the file holds it.
    bool decode_image(std::string_view dict, std::string& raw, const std::map<std::string, int, std::less<>>& spaces,
                      GrayImage& out, std::string& note) {
        ImageDict d;
        if (!int_key(doc_, dict, "/Width", 1, kMaxImageSide, d.width) ||
            !int_key(doc_, dict, "/Height", 1, kMaxImageSide, d.height) ||
            static_cast<uint64_t>(d.width) * static_cast<uint64_t>(d.height) > kMaxImagePixels) {
            note = "图像尺寸无效或过大";
            return false;
        }
        d.mask = flag_key(dict, "/ImageMask");
        if (d.mask) {
            d.bits = 1;
        } else if (!int_key(doc_, dict, "/BitsPerComponent", 1, 16, d.bits)) {
            d.bits = 8;
        }
        if (d.bits != 1 && d.bits != 2 && d.bits != 4 && d.bits != 8 && d.bits != 16) {
            note = "图像的位深无法读取";
            return false;
        }
        if (!d.mask) d.space = color_space(doc_, dict, spaces);
        if (!d.space.note.empty()) {
            note = d.space.note;
            return false;
        }
        {
            std::string_view decode = dict_array(doc_, dict, "/Decode");
            TokenReader rd(decode);
            Tok a, b;
            d.inverted = rd.next(a) && rd.next(b) && a.kind == TokKind::number && b.kind == TokKind::number && a.num > b.num;
        }
        std::vector<PdfFilter> filters = pdf_filters(dict);
        std::string kind;
        size_t at = filters.size();
        for (size_t i = 0; i < filters.size(); ++i)
            if (pdf_image_filter(filters[i].name)) {
                kind = filters[i].name;
                at = i;
                break;
            }
        if (kind == "JBIG2Decode") {
            note = "JBIG2 编码的图像暂不能读取";
            return false;
        }
        if (kind == "JPXDecode") {
            note = "JPEG 2000 编码的图像暂不能读取";
            return false;
        }
        const int comps = d.mask || d.space.indexed ? 1 : d.space.components;
        const uint64_t stride = (static_cast<uint64_t>(d.width) * comps * d.bits + 7) / 8;
        const uint64_t expected = stride * static_cast<uint64_t>(d.height);
        // Rows with a predictor byte each, and a little slack for writers that pad.
        const size_t bound = static_cast<size_t>(std::min<uint64_t>(kMaxInflate, 2 * expected + d.height + 65536));
        std::string data;
        filters.resize(at);
        if (run_filters(filters, raw, data, bound, &doc_.work) != FilterResult::ok) {
            note = "图像数据无法解压";
            return false;
        }
        raw.clear();
        if (kind == "DCTDecode") {
            if (!decode_picture(data, out, note, doc_.work)) return false;
            if (d.inverted)
                for (uint8_t& p : out.pixels) p = static_cast<uint8_t>(255 - p);
            out.dpi_x = out.dpi_y = 0;  // the page says, not the JPEG
            return true;
        }
        if (kind == "CCITTFaxDecode") {
            const std::string_view parms = filter_parms(doc_, dict, at);
            CcittParams p;
            int v = 0;
            if (int_key(doc_, parms, "/K", -1000000, 1000000, v)) p.k = v;
            if (int_key(doc_, parms, "/Columns", 1, kMaxImageSide, v)) p.columns = v;
            p.rows = d.height;
            p.black_is_1 = flag_key(parms, "/BlackIs1");
            p.byte_align = flag_key(parms, "/EncodedByteAlign");
            std::string bits;
            ccitt_decode(data, p, bits, kMaxImagePixels, doc_.work);
            if (bits.empty()) {
                note = "CCITT 传真编码的图像无法读取";
                return false;
            }
            data.swap(bits);
            d.width = p.columns;
            d.bits = 1;
            d.space = ColorSpace{};
        } else if (!doc_.work.charge(expected)) {
            note = "读取已停止或超出工作量";
            return false;
        }
        samples_to_gray(data, d, out);
        return true;
    }

    PdfDoc& doc_;
    ScanImages& out_;
    bool full_ = false;  // kMaxImagePages pages were read and another came
    std::vector<InlineImage> inline_;  // of the page at hand
    std::map<int, int> owners_;        // by page-tree node: whose resources its pages inherit
};

}  // namespace

ScanImages pdf_page_images(const PdfSource& src, Work& work) {
    ScanImages out;
    PdfDoc doc(work);
    doc.scan(src);
    if (!pdf_opens(doc, "PDF 已加密，无法读取页面图像", out.note)) return out;
    PageImages(doc, out).run();
    if (out.pages.empty() && out.note.empty()) out.note = "PDF 中没有只含图像的页面";
    return out;
}
