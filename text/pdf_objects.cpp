#include "text/pdf_objects.h"

#include <algorithm>
#include <climits>

#include "archive/zlibwrap.h"

namespace {

constexpr size_t npos = std::string_view::npos;

// Bounds for hostile files that make many objects share one huge stream or
// overlap the objects of an object stream: total stream work for one
// document and bodies unpacked from object streams.
constexpr uint64_t kMaxDecoded = 4ull * kMaxInflate;
constexpr uint64_t kMaxPacked = 2ull * kMaxInflate;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Whitespace around an object header.
bool is_header_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Whitespace inside a dictionary.
bool is_dict_ws(char c) { return c == ' ' || c == '\n' || c == '\r'; }

// Decimal digits as an int, saturating where atoi would overflow.
int to_int(std::string_view digits) {
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(v);
}
size_t skip_dict_ws(std::string_view s, size_t i) {
    while (i < s.size() && is_dict_ws(s[i])) ++i;
    return i;
}

size_t digits_end(std::string_view s, size_t i) {
    while (i < s.size() && is_digit(s[i])) ++i;
    return i;
}

// The object number of an "n g obj" header whose keyword starts at `at`.
bool header_before(std::string_view s, size_t at, int& num) {
    size_t i = at;
    while (i > 0 && is_header_ws(s[i - 1])) --i;
    size_t j = i;
    while (j > 0 && is_digit(s[j - 1])) --j;
    if (j == i) return false;
    i = j;
    while (j > 0 && is_header_ws(s[j - 1])) --j;
    if (j == i) return false;
    i = j;
    while (j > 0 && is_digit(s[j - 1])) --j;
    if (j == i) return false;
    num = to_int(s.substr(j, i - j));
    return true;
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
std::string_view as_view(const std::vector<uint8_t>& v) {
    return {reinterpret_cast<const char*>(v.data()), v.size()};
}

// What a stream body holds.
enum class StreamData { none, inflated, plain, bomb };

// Compressed data that would not inflate within bounds: a zlib header in
// front (checksum and the deflate method) marks data meant to be inflated.
bool looks_deflated(std::string_view s) {
    if (s.size() < 2) return false;
    const unsigned b0 = static_cast<unsigned char>(s[0]), b1 = static_cast<unsigned char>(s[1]);
    return (b0 & 0x0F) == 8 && (b0 << 8 | b1) % 31 == 0;
}

StreamData stream_data(std::string_view body, std::string& out) {
    size_t k = body.find("stream");
    if (k == npos) return StreamData::none;
    size_t start = k + 6;
    if (start < body.size() && body[start] == '\r') ++start;
    if (start < body.size() && body[start] == '\n') ++start;
    size_t e = body.rfind("endstream");
    if (e == npos || e < start) return StreamData::none;
    // Compressed data may itself end in CR or LF bytes (the Adler-32 check
    // does in one stream of a hundred), so the line ends before endstream are
    // dropped only from data that does not inflate; zlib ignores what follows
    // the end of its stream.
    std::string_view full = body.substr(start, e - start);
    std::vector<uint8_t> inflated;
    if (z_inflate_auto(reinterpret_cast<const uint8_t*>(full.data()), full.size(), inflated, kMaxInflate)) {
        out.assign(reinterpret_cast<const char*>(inflated.data()), inflated.size());
        return StreamData::inflated;
    }
    size_t end = e;
    while (end > start && (body[end - 1] == '\n' || body[end - 1] == '\r')) --end;
    out.assign(body.substr(start, end - start));
    return looks_deflated(full) ? StreamData::bomb : StreamData::plain;
}

}  // namespace

bool pdf_is_digit(char c) { return is_digit(c); }
bool pdf_is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
int pdf_to_int(std::string_view digits) { return to_int(digits); }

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

std::string_view PdfDoc::range_view(const ObjRange& r) const {
    return as_view(data).substr(static_cast<size_t>(r.start), static_cast<size_t>(r.end - r.start));
}

std::string_view PdfDoc::body_view(int num) const {
    auto p = packed.find(num);
    if (p != packed.end()) return p->second;
    auto i = index.find(num);
    if (i != index.end()) return range_view(objs[i->second]);
    return {};
}

std::string PdfDoc::body(int num) const { return std::string(body_view(num)); }

bool PdfDoc::over_budget() const { return decoded > kMaxDecoded; }

// A stream that would not inflate is charged the most an attempt can cost
// and is not tried again: a file that lists one bomb many times pays once.
bool PdfDoc::stream(int num, std::string& out) {
    if (over_budget()) return false;
    std::string_view b = body_view(num);
    if (failed_.count(num)) {
        decoded += b.size();
        return false;
    }
    switch (stream_data(b, out)) {
    case StreamData::none: return false;
    case StreamData::bomb:
        failed_.insert(num);
        decoded += kMaxInflate;
        return false;
    default: decoded += std::max(out.size(), b.size()); return true;
    }
}

void PdfDoc::scan() {
    objs.clear();
    index.clear();
    packed.clear();
    failed_.clear();
    const std::string_view s = as_view(data);
    size_t pos = 0;
    while (pos < s.size()) {
        size_t k = s.find("obj", pos);
        if (k == npos) break;
        int num = 0;
        if (!header_before(s, k, num)) {
            pos = k + 3;
            continue;
        }
        size_t start = k + 3;
        size_t e = s.find("endobj", start);
        objs.push_back({num, static_cast<int64_t>(start), static_cast<int64_t>(e == npos ? s.size() : e)});
        index[num] = objs.size() - 1;
        if (e == npos) break;
        pos = e + 6;
    }

    uint64_t unpacked = 0;
    for (const ObjRange& r : objs) {
        if (decoded > kMaxDecoded || unpacked > kMaxPacked) break;
        std::string_view b = range_view(r);
        if (b.find("/ObjStm") == npos) continue;
        long long n = dict_int(b, "/N"), first = dict_int(b, "/First");
        if (n <= 0 || first <= 0) continue;
        std::string st;
        StreamData got = stream_data(b, st);
        if (got == StreamData::bomb) decoded += kMaxInflate;
        if (got != StreamData::inflated && got != StreamData::plain) continue;
        decoded += st.size();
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
            if (unpacked > kMaxPacked) break;
            packed[ints[2 * k]] = st.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        }
    }
}
int dict_ref(std::string_view dict, std::string_view key, size_t from) {
    if (from > dict.size()) return -1;
    size_t k = dict.find(key, from);
    if (k == npos) return -1;
    return ref_at(dict, k + key.size());
}

size_t find_key(std::string_view dict, std::string_view key, size_t from) {
    for (size_t k = dict.find(key, from); k != npos; k = dict.find(key, k + 1)) {
        const size_t e = k + key.size();
        if (e >= dict.size()) return e;
        const unsigned char c = static_cast<unsigned char>(dict[e]);
        if (pdf_is_space(dict[e]) || c == '/' || c == '[' || c == '<' || c == '(' || c == ']' || c == '>' ||
            is_digit(dict[e]) || c == '-' || c == '.')
            return e;
    }
    return npos;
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

std::string_view array_at(std::string_view s, size_t open) {
    if (open >= s.size() || s[open] != '[') return {};
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == '[') {
            ++depth;
        } else if (s[i] == ']' && --depth == 0) {
            return s.substr(open + 1, i - open - 1);
        }
    }
    return s.substr(open + 1);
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
