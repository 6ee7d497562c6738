#include "text/pdf_objects.h"

#include <algorithm>
#include <climits>

#include "archive/zlibwrap.h"
#include "core/ascii.h"
#include "core/os.h"
#include "text/pdf_filters.h"
#include "text/pdf_tokens.h"
#include "text/text_common.h"

namespace {

constexpr size_t npos = std::string_view::npos;

// Bounds for hostile files that make many objects share one huge stream or
// overlap the objects of an object stream: total stream work for one
// document and bodies unpacked from object streams.
constexpr uint64_t kMaxPacked = 2ull * kMaxInflate;

// Whitespace around an object header.
bool is_header_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Whitespace inside a dictionary.
bool is_dict_ws(char c) { return c == ' ' || c == '\n' || c == '\r'; }

int to_int(std::string_view digits) { return pdf_to_int(digits); }
size_t skip_dict_ws(std::string_view s, size_t i) {
    while (i < s.size() && is_dict_ws(s[i])) ++i;
    return i;
}

size_t digits_end(std::string_view s, size_t i) {
    while (i < s.size() && is_digit(s[i])) ++i;
    return i;
}

// The integer after the first `key`: whitespace, an optional minus, digits; else -1.
long long dict_int(std::string_view s, std::string_view key) {
    size_t k = s.find(key);
    if (k == npos) return -1;
    size_t i = skip_dict_ws(s, k + key.size());
    bool neg = i < s.size() && s[i] == '-';
    if (neg) ++i;
    size_t e = digits_end(s, i);
    if (e == i) return -1;
    long long v = to_int(s.substr(i, e - i));
    return neg ? -v : v;
}

// What a stream body holds; `broken`: a filter chain that failed, what it
// tried already charged.
enum class StreamData { none, inflated, plain, bomb, broken };

// Compressed data that would not inflate within bounds: a zlib header in
// front (checksum and the deflate method) marks data meant to be inflated.
bool looks_deflated(std::string_view s) {
    if (s.size() < 2) return false;
    const unsigned b0 = static_cast<unsigned char>(s[0]), b1 = static_cast<unsigned char>(s[1]);
    return (b0 & 0x0F) == 8 && (b0 << 8 | b1) % 31 == 0;
}

// `work`, when given, is charged what inflating or a filter chain produced
// or tried, as it goes.
StreamData stream_data(std::string_view body, std::string& out, Work* work = nullptr) {
    size_t k = body.find("stream");
    if (k == npos) return StreamData::none;
    size_t start = k + 6;
    if (start < body.size() && body[start] == '\r') ++start;
    if (start < body.size() && body[start] == '\n') ++start;
    size_t e = body.rfind("endstream");
    if (e == npos || e < start) return StreamData::none;
    // A chain other than plain Flate is decoded as named; without one, or
    // with Flate alone, inflate is tried whatever the dictionary says.
    const std::vector<PdfFilter> filters = pdf_filters(body.substr(0, k));
    if (filters.size() > 1 || (filters.size() == 1 && (filters[0].name != "FlateDecode" || filters[0].predictor > 1))) {
        const FilterResult r = run_filters(filters, body.substr(start, e - start), out, kMaxInflate, work);
        if (r == FilterResult::image) {
            out.clear();
            return StreamData::none;
        }
        return r == FilterResult::ok ? StreamData::inflated : StreamData::broken;
    }
    // Compressed data may itself end in CR or LF bytes (the Adler-32 check
    // does in one stream of a hundred), so the line ends before endstream are
    // dropped only from data that does not inflate; zlib ignores what follows
    // the end of its stream.
    std::string_view full = body.substr(start, e - start);
    std::vector<uint8_t> inflated;
    const auto* in = reinterpret_cast<const uint8_t*>(full.data());
    if (work ? z_inflate_auto(in, full.size(), inflated, kMaxInflate, nullptr, *work)
             : z_inflate_auto(in, full.size(), inflated, kMaxInflate)) {
        out.assign(reinterpret_cast<const char*>(inflated.data()), inflated.size());
        return StreamData::inflated;
    }
    size_t end = e;
    while (end > start && (body[end - 1] == '\n' || body[end - 1] == '\r')) --end;
    out.assign(body.substr(start, end - start));
    return looks_deflated(full) ? StreamData::bomb : StreamData::plain;
}

}  // namespace

int ref_at(std::string_view s, size_t i) {
    i = skip_dict_ws(s, i);
    size_t e = digits_end(s, i);
    if (e == i) return -1;
    int num = to_int(s.substr(i, e - i));
    i = skip_dict_ws(s, e);
    e = digits_end(s, i);
    if (e == i) return -1;
    i = skip_dict_ws(s, e);
    if (i >= s.size() || s[i] != 'R') return -1;
    return num;
}

namespace {

constexpr uint64_t kNone = UINT64_MAX;
// Bytes read at a time for an object's dictionary, doubling up to the most.
constexpr size_t kHeadChunk = 4096;
constexpr size_t kMaxHeadChunk = 1048576;
// Read after the last /Root for its reference.
constexpr size_t kRootRef = 4096;

// A stretch of the source in memory: all of it for bytes in memory, else a
// window read by offset and moved where the scan needs it.
class Window {
public:
    explicit Window(const PdfSource& src) : src_(src), size_(src.size) {
        if (src.bytes) view_ = {reinterpret_cast<const char*>(src.bytes), static_cast<size_t>(src.size)};
    }

    // The first `pat` at or after `from` that ends by `limit`, or kNone.
    uint64_t find(std::string_view pat, uint64_t from, uint64_t limit) {
        limit = std::min(limit, size_);
        while (from < limit) {
            if (!covers(from) && !load(from, window())) return kNone;
            // Only up to `limit`: most searches end within a small object.
            const size_t upto = static_cast<size_t>(std::min<uint64_t>(limit - off_, view_.size()));
            const std::string_view part = view_.substr(0, upto);
            const size_t k = part.find(pat, static_cast<size_t>(from - off_));
            const uint64_t end = off_ + view_.size();
            if (k != npos) return off_ + k;
            if (end >= std::min(limit, size_)) return kNone;
            // Far enough back that a match across the seam is found.
            from = std::max(from, end - (pat.size() - 1));
            if (!load(from, window())) return kNone;
        }
        return kNone;
    }

    // The last `pat` in the source, or kNone.
    uint64_t rfind(std::string_view pat) {
        uint64_t end = size_;
        while (end >= pat.size()) {
            const uint64_t from = end > window() ? end - window() : 0;
            if (!load(from, end - from)) return kNone;
            const size_t k = view_.rfind(pat);
            if (k != npos) return from + k;
            if (from == 0) return kNone;
            end = from + pat.size() - 1;
        }
        return kNone;
    }

    // The byte at `pos`, read with the bytes before it (scans here go
    // backwards); 0 where it cannot be read.
    char at(uint64_t pos) {
        if (!covers(pos)) {
            const uint64_t from = pos + 1 > window() ? pos + 1 - window() : 0;
            if (!load(from, pos + 1 - from)) return 0;
        }
        return view_[static_cast<size_t>(pos - off_)];
    }

private:
    uint64_t window() const { return std::max<uint64_t>(src_.window, 16); }
    bool covers(uint64_t pos) const { return pos >= off_ && pos - off_ < view_.size(); }

    bool load(uint64_t at, uint64_t n) {
        if (src_.bytes) return at < size_;
        n = std::min(n, size_ - std::min(at, size_));
        buf_.resize(static_cast<size_t>(n));
        size_t got = 0;
        if (n == 0 || !src_.read_at(src_.ctx, at, buf_.data(), buf_.size(), got) || got == 0) {
            view_ = {};
            return false;
        }
        off_ = at;
        view_ = {buf_.data(), got};
        if (got < n) size_ = at + got;  // the file shrank meanwhile
        return true;
    }

    const PdfSource& src_;
    uint64_t size_;
    std::string buf_;
    uint64_t off_ = 0;
    std::string_view view_;
};

// The object number of an "n g obj" header whose keyword starts at `at`.
bool header_before(Window& w, uint64_t at, int& num) {
    uint64_t i = at;
    while (i > 0 && is_header_ws(w.at(i - 1))) --i;
    uint64_t j = i;
    while (j > 0 && is_digit(w.at(j - 1))) --j;
    if (j == i) return false;
    i = j;
    while (j > 0 && is_header_ws(w.at(j - 1))) --j;
    if (j == i) return false;
    i = j;
    while (j > 0 && is_digit(w.at(j - 1))) --j;
    if (j == i) return false;
    long long v = 0;
    for (uint64_t p = j; p < i && v <= INT_MAX; ++p) v = v * 10 + (w.at(p) - '0');
    num = v > INT_MAX ? INT_MAX : static_cast<int>(v);
    return true;
}

bool read_file_at(void* ctx, uint64_t offset, void* buf, size_t n, size_t& got) {
    return static_cast<os::File*>(ctx)->read_at(offset, buf, n, got);
}

}  // namespace

bool pdf_file_source(os::File& file, PdfSource& out) {
    out = PdfSource();
    out.read_at = read_file_at;
    out.ctx = &file;
    return file.size(out.size);
}

std::string_view PdfDoc::read(uint64_t at, uint64_t n, std::string& buf) const {
    if (at >= src_.size) return {};
    n = std::min(n, src_.size - at);
    if (src_.bytes) return {reinterpret_cast<const char*>(src_.bytes) + at, static_cast<size_t>(n)};
    buf.resize(static_cast<size_t>(n));
    size_t got = 0;
    if (!src_.read_at(src_.ctx, at, buf.data(), buf.size(), got)) got = 0;
    buf.resize(got);
    return buf;
}

std::string_view PdfDoc::full_body(int num, std::string& buf) const {
    auto p = packed.find(num);
    if (p != packed.end()) return p->second;
    auto i = index.find(num);
    if (i == index.end()) return {};
    const ObjRange& r = objs[i->second];
    return read(static_cast<uint64_t>(r.start), static_cast<uint64_t>(r.end - r.start), buf);
}

// Read a chunk at a time until "stream" turns up, so that an image's data is
// never read to learn what its dictionary says.
std::string_view PdfDoc::head(size_t i) const {
    if (i >= objs.size()) return {};
    auto it = heads_.find(i);
    if (it != heads_.end()) return it->second;
    const uint64_t end = static_cast<uint64_t>(objs[i].end);
    uint64_t pos = static_cast<uint64_t>(objs[i].start);
    std::string text, buf;
    for (size_t chunk = kHeadChunk; pos < end; chunk = std::min(chunk * 2, kMaxHeadChunk)) {
        std::string_view part = read(pos, std::min<uint64_t>(chunk, end - pos), buf);
        if (part.empty()) break;
        const size_t seam = text.size() >= 5 ? text.size() - 5 : 0;
        text += part;
        pos += part.size();
        const size_t k = text.find("stream", seam);
        if (k != npos) {
            text.resize(k);
            break;
        }
    }
    return heads_.emplace(i, std::string(text)).first->second;
}

std::string_view PdfDoc::body_view(int num) const {
    auto p = packed.find(num);
    if (p != packed.end()) return p->second;
    auto i = index.find(num);
    if (i != index.end()) return head(i->second);
    return {};
}

std::string PdfDoc::body(int num) const { return std::string(body_view(num)); }

bool PdfDoc::over_budget() const { return !work.ok(); }

// A stream that would not inflate is charged the most an attempt can cost
// (a filter chain what it tried) and is not tried again: a file that lists
// one bomb many times pays once.
bool PdfDoc::stream(int num, std::string& out) {
    if (over_budget()) return false;
    std::string buf;
    std::string_view b = full_body(num, buf);
    if (failed_.count(num)) {
        work.charge(b.size());
        return false;
    }
    // Decoding charges what it produces or tries as it goes; the rest is the input.
    switch (stream_data(b, out, &work)) {
    case StreamData::none: return false;
    case StreamData::bomb:
        if (work.stopped()) return false;  // cut short, not a bomb
        failed_.insert(num);
        work.charge(kMaxInflate);
        return false;
    case StreamData::broken:
        if (work.stopped()) return false;
        failed_.insert(num);
        work.charge(b.size());
        return false;
    case StreamData::inflated: return work.charge(b.size());
    default: return work.charge(out.size());
    }
}

bool PdfDoc::raw_stream(int num, std::string& out) {
    if (over_budget()) return false;
    std::string buf;
    std::string_view b = full_body(num, buf);
    const size_t k = b.find("stream");
    const size_t e = b.rfind("endstream");
    if (k == npos || e == npos || e < k + 6) return false;
    size_t start = k + 6;
    if (start < e && b[start] == '\r') ++start;
    if (start < e && b[start] == '\n') ++start;
    out.assign(b.substr(start, e - start));
    return work.charge(b.size());
}

const std::string* PdfDoc::shared_stream(int num) {
    auto it = shared_.find(num);
    if (it != shared_.end()) return &it->second;
    std::string s;
    if (num < 0 || !stream(num, s)) return nullptr;
    return &shared_.emplace(num, std::move(s)).first->second;
}

bool PdfDoc::stream_bytes(int num, std::string& out) const {
    std::string buf;
    return stream_data(full_body(num, buf), out) != StreamData::none;
}

void PdfDoc::scan(std::vector<uint8_t> bytes) {
    bytes_ = std::move(bytes);
    PdfSource src;
    src.bytes = bytes_.data();
    src.size = bytes_.size();
    scan(src);
}

void PdfDoc::scan(const PdfSource& src) {
    src_ = src;
    objs.clear();
    index.clear();
    packed.clear();
    heads_.clear();
    failed_.clear();
    shared_.clear();
    Window w(src_);
    const uint64_t size = src_.size;
    std::vector<size_t> objstm;
    uint64_t pos = 0;
    while (pos < size) {
        uint64_t k = w.find("obj", pos, size);
        if (k == kNone || !work.charge(k - pos + 16)) break;
        int num = 0;
        if (!header_before(w, k, num)) {
            pos = k + 3;
            continue;
        }
        const uint64_t start = k + 3;
        const uint64_t e = w.find("endobj", start, size);
        const uint64_t end = e == kNone ? size : e;
        work.charge(end - start);
        objs.push_back({num, static_cast<int64_t>(start), static_cast<int64_t>(end)});
        index[num] = objs.size() - 1;
        // Object streams say so in their dictionary, ahead of their data.
        const uint64_t data = w.find("stream", start, end);
        if (w.find("/ObjStm", start, data == kNone ? end : data) != kNone) objstm.push_back(objs.size() - 1);
        if (e == kNone) break;
        pos = e + 6;
    }

    std::string buf;
    const uint64_t at = w.rfind("/Root");
    if (at != kNone) root_ = ref_at(read(at + 5, kRootRef, buf), 0);
    std::string_view s = read(0, 8192, buf);
    encrypted_ = s.find("/Encrypt") != npos;
    const uint64_t tail = std::min<uint64_t>(size, 65536);
    s = read(size - tail, tail, buf);
    encrypted_ = encrypted_ || s.find("/Encrypt") != npos;

    uint64_t unpacked = 0;
    for (size_t i : objstm) {
        if (over_budget() || unpacked > kMaxPacked) break;
        unpack(objs[i], unpacked);
    }
}

void PdfDoc::unpack(const ObjRange& r, uint64_t& unpacked) {
    std::string buf;
    std::string_view b = read(static_cast<uint64_t>(r.start), static_cast<uint64_t>(r.end - r.start), buf);
    long long n = dict_int(b, "/N"), first = dict_int(b, "/First");
    if (n <= 0 || first <= 0) return;
    std::string st;
    StreamData got = stream_data(b, st, &work);
    if (got == StreamData::bomb && !work.stopped()) work.charge(kMaxInflate);
    if (got != StreamData::inflated && got != StreamData::plain) return;
    if (!work.charge(got == StreamData::inflated ? b.size() : st.size())) return;
    const long long len = static_cast<long long>(st.size());

    // The header: pairs of object number and offset relative to /First.
    const size_t head = static_cast<size_t>(std::min(first, len));
    const size_t want = static_cast<size_t>(2 * n);
    std::vector<int> ints;
    for (size_t i = 0; i < head && ints.size() < want;) {
        if (!is_digit(st[i])) {
            ++i;
            continue;
        }
        size_t e = i;
        while (e < head && is_digit(st[e])) ++e;
        if (e == head) break;
        ints.push_back(to_int(std::string_view(st).substr(i, e - i)));
        i = e;
    }
    const long long pairs = static_cast<long long>(ints.size() / 2);
    for (long long k = 0; k < n && k < pairs; ++k) {
        long long start = first + ints[2 * k + 1];
        long long end = len;
        if (k + 1 < n) {
            if (k + 1 < pairs) end = std::min(first + ints[2 * k + 3], len);
            if (start >= end) continue;
        } else if (start >= end) {
            break;
        }
        unpacked += static_cast<uint64_t>(end - start);
        if (unpacked > kMaxPacked || !work.charge(static_cast<uint64_t>(end - start) + 16)) break;
        packed[ints[2 * k]] = st.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    }
}

int dict_ref(std::string_view dict, std::string_view key, size_t from) {
    if (from > dict.size()) return -1;
    size_t k = dict.find(key, from);
    if (k == npos) return -1;
    return ref_at(dict, k + key.size());
}

namespace {

bool number_at(std::string_view s, size_t i, double& value) {
    i = skip_dict_ws(s, i);
    const size_t b = i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool digits = false;
    double v = 0, scale = 0;
    for (; i < s.size() && (is_digit(s[i]) || (s[i] == '.' && scale == 0)); ++i) {
        if (s[i] == '.') {
            scale = 1;
            continue;
        }
        digits = true;
        v = v * 10 + (s[i] - '0');
        if (scale != 0) scale *= 10;
    }
    if (!digits) return false;
    if (scale != 0) v /= scale;
    value = s[b] == '-' ? -v : v;
    return true;
}

}  // namespace

bool dict_number(const PdfDoc& doc, std::string_view dict, std::string_view key, double& value) {
    size_t k = find_key(dict, key);
    if (k == npos) return false;
    int ref = ref_at(dict, k);
    if (ref >= 0) return number_at(doc.body_view(ref), 0, value);
    return number_at(dict, k, value);
}

std::string_view dict_array(const PdfDoc& doc, std::string_view dict, std::string_view key) {
    size_t k = find_key(dict, key);
    if (k == npos) return {};
    int ref = ref_at(dict, k);
    if (ref >= 0) {
        dict = doc.body_view(ref);
        k = 0;
    }
    k = skip_dict_ws(dict, k);
    while (k < dict.size() && pdf_is_space(dict[k])) ++k;
    return array_at(dict, k);
}

std::vector<int> array_refs(std::string_view inner, size_t max) {
    std::vector<int> refs;
    for (size_t i = 0; i < inner.size() && refs.size() < max;) {
        if (!is_digit(inner[i])) {
            ++i;
            continue;
        }
        size_t e = digits_end(inner, i);
        if (ref_at(inner, i) >= 0) {
            refs.push_back(to_int(inner.substr(i, e - i)));
            e = inner.find('R', e) + 1;
        }
        i = e;
    }
    return refs;
}

bool extract_stream_bytes(std::string_view body, std::string& out) {
    return stream_data(body, out) != StreamData::none;
}

bool pdf_opens(const PdfDoc& doc, const char* encrypted_note, std::string& note) {
    if (doc.objs.empty() && doc.packed.empty()) {
        note = "无法解析 PDF 对象结构";
        return false;
    }
    if (doc.encrypted()) {
        note = encrypted_note;
        return false;
    }
    return true;
}

namespace {

// Levels of the page tree followed, for /Kids down and /Parent up.
constexpr int kMaxTreeDepth = 64;

enum class NodeType { none, page, pages };

// What the first /Type of a body names.
NodeType node_type(std::string_view body) {
    size_t k = body.find("/Type");
    if (k == npos) return NodeType::none;
    size_t v = k + 5;
    while (v < body.size() && (body[v] == ' ' || body[v] == '\n' || body[v] == '\r')) ++v;
    std::string_view name = body.substr(v);
    if (name.substr(0, 6) == "/Pages") return NodeType::pages;
    if (name.substr(0, 5) == "/Page") return NodeType::page;
    return NodeType::none;
}

// The catalog's /Pages, the catalog named by the last /Root of the file (in a
// trailer or a cross-reference stream); else the one /Pages node without a
// parent.
int tree_root(const PdfDoc& doc) {
    int pages = dict_ref(doc.body_view(doc.root()), "/Pages", 0);
    if (pages >= 0 && node_type(doc.body_view(pages)) == NodeType::pages) return pages;
    int root = -1;
    for (const auto& [num, at] : doc.index) {
        std::string_view b = doc.head(at);
        if (node_type(b) != NodeType::pages || find_key(b, "/Parent") != npos) continue;
        if (root >= 0) return -1;
        root = num;
    }
    return root;
}

// False when a kid is missing or neither a page nor a node.
bool walk_tree(const PdfDoc& doc, int node, int depth, size_t max_pages, std::set<int>& seen,
               std::vector<int>& pages) {
    if (depth > kMaxTreeDepth || !seen.insert(node).second) return false;
    std::string_view body = doc.body_view(node);
    if (!doc.work.charge(body.size() + 64)) return false;
    for (int kid : array_refs(dict_array(doc, body, "/Kids"), body.size())) {
        if (pages.size() >= max_pages) break;
        switch (node_type(doc.body_view(kid))) {
        case NodeType::page: pages.push_back(kid); break;
        case NodeType::pages:
            if (!walk_tree(doc, kid, depth + 1, max_pages, seen, pages)) return false;
            break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

bool pdf_tree_node(std::string_view body) { return node_type(body) != NodeType::none; }

std::vector<int> pdf_pages(const PdfDoc& doc, size_t max_pages) {
    std::vector<int> pages;
    std::set<int> seen;
    const int root = tree_root(doc);
    if (root >= 0 && walk_tree(doc, root, 0, max_pages, seen, pages) && !pages.empty()) return pages;
    pages.clear();
    for (size_t i = 0; i < doc.objs.size() && pages.size() < max_pages && doc.work.charge(64); ++i)
        if (node_type(doc.head(i)) == NodeType::page) pages.push_back(doc.objs[i].num);
    for (const auto& [num, b] : doc.packed)
        if (pages.size() < max_pages && doc.work.charge(64) && node_type(b) == NodeType::page) pages.push_back(num);
    if (pages.empty())
        for (size_t i = 0; i < doc.objs.size() && i < max_pages; ++i) pages.push_back(doc.objs[i].num);
    return pages;
}

int pdf_resources_owner(const PdfDoc& doc, int page, std::map<int, int>& known) {
    if (find_key(doc.body_view(page), "/Resources") != npos) return page;
    std::vector<int> path;
    std::set<int> seen;
    int owner = -1;
    for (int num = dict_ref(doc.body_view(page), "/Parent", 0);
         num >= 0 && path.size() <= kMaxTreeDepth && seen.insert(num).second;) {
        auto it = known.find(num);
        if (it != known.end()) {
            owner = it->second;
            break;
        }
        path.push_back(num);
        std::string_view node = doc.body_view(num);
        doc.work.charge(node.size());
        if (find_key(node, "/Resources") != npos) {
            owner = num;
            break;
        }
        num = dict_ref(node, "/Parent", 0);
    }
    for (int n : path) known[n] = owner;
    return owner;
}

std::string_view sub_dict(const PdfDoc& doc, std::string_view dict, std::string_view key) {
    size_t k = find_key(dict, key);
    if (k == npos) return {};
    const int ref = ref_at(dict, k);
    if (ref >= 0) return doc.body_view(ref);
    while (k < dict.size() && pdf_is_space(dict[k])) ++k;
    return dict_at(dict, k);
}

std::map<std::string, int, std::less<>> named_refs(const PdfDoc& doc, std::string_view dict) {
    std::map<std::string, int, std::less<>> out;
    // Only the first dictionary: what follows it names something else.
    if (size_t open = dict.find("<<"); open != npos) dict = dict_at(dict, open);
    doc.work.charge(dict.size());
    for (size_t p = dict.find('/'); p != npos; p = dict.find('/', p + 1)) {
        size_t q = p + 1;
        while (q < dict.size() && !is_delim(static_cast<unsigned char>(dict[q])) && !pdf_is_space(dict[q])) ++q;
        const int obj = ref_at(dict, q);
        if (obj >= 0) out.emplace(std::string(dict.substr(p + 1, q - p - 1)), obj);
    }
    return out;
}
