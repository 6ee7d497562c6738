/*
 * Reads the filter chain of a stream dictionary and runs it over the stream's bytes. pdf_filters
 * turns /Filter (one name or an array, abbreviations expanded) and /DecodeParms (one dictionary or
 * an array matched by position) into a list of PdfFilter. run_filters then applies that list in
 * order, each decoder writing a new string capped near `max` bytes. Flate and LZW output also
 * passes through unpredict. The chain stops with `image` at the first image codec, and with
 * `failed` at an unknown filter or a decoding error.
 */
#include "text/pdf_filters.h"

#include <algorithm>

#include "archive/zlibwrap.h"
#include "text/pdf_tokens.h"

namespace {

constexpr size_t npos = std::string_view::npos;
// Filters of one chain followed; real writers use two at most.
constexpr size_t kMaxChain = 8;
// Columns of a predictor row; wider rows are no text stream.
constexpr int kMaxColumns = 1 << 20;

size_t skip_ws(std::string_view s, size_t i) {
    while (i < s.size() && pdf_is_space(s[i])) ++i;
    return i;
}

bool is_name_char(char c) {
    return !pdf_is_space(c) && c != '/' && c != '[' && c != ']' && c != '<' && c != '>' && c != '(' && c != ')';
}

// Abbreviated names map to their full names, so run_filters compares only one spelling; any other
// name is returned unchanged.
std::string full_name(std::string_view n) {
    if (n == "AHx") return "ASCIIHexDecode";
    if (n == "A85") return "ASCII85Decode";
    if (n == "LZW") return "LZWDecode";
    if (n == "Fl") return "FlateDecode";
    if (n == "RL") return "RunLengthDecode";
    if (n == "CCF") return "CCITTFaxDecode";
    if (n == "DCT") return "DCTDecode";
    return std::string(n);
}

// Reads only the unsigned digits after the key: "/Columns 5" gives 5, while a missing key,
// "/Columns -5" or "/Columns x" gives `fallback`.
int param(std::string_view d, std::string_view key, int fallback) {
    size_t k = find_key(d, key);
    if (k == npos) return fallback;
    k = skip_ws(d, k);
    size_t e = k;
    while (e < d.size() && pdf_is_digit(d[e])) ++e;
    return e == k ? fallback : pdf_to_int(d.substr(k, e - k));
}

void read_params(std::string_view d, PdfFilter& f) {
    // A predictor of 1 means no prediction, because unpredict returns at once below 2.
    f.predictor = param(d, "/Predictor", 1);
    f.colors = param(d, "/Colors", 1);
    f.bits = param(d, "/BitsPerComponent", 8);
    f.columns = param(d, "/Columns", 1);
    f.early_change = param(d, "/EarlyChange", 1) != 0;
}

}  // namespace

std::vector<PdfFilter> pdf_filters(std::string_view dict) {
    std::vector<PdfFilter> out;
    size_t k = find_key(dict, "/Filter");
    if (k == npos) return out;
    k = skip_ws(dict, k);
    std::string_view names = dict.substr(k);
    // For an array only its contents are scanned; for a single name the rest of the dictionary is
    // scanned, and the loop stops after the first name.
    if (k < dict.size() && dict[k] == '[') names = array_at(dict, k);
    for (size_t i = 0; i < names.size() && out.size() < kMaxChain;) {
        i = skip_ws(names, i);
        if (i >= names.size() || names[i] != '/') break;
        size_t e = i + 1;
        while (e < names.size() && is_name_char(names[e])) ++e;
        out.push_back({full_name(names.substr(i + 1, e - i - 1))});
        i = e;
        // A lone name is one filter: without this break the keys that follow it would be read as
        // more filter names.
        if (dict[k] != '[') break;
    }
    size_t p = find_key(dict, "/DecodeParms");
    if (p == npos) p = find_key(dict, "/DP");
    if (p == npos) return out;
    p = skip_ws(dict, p);
    // A single parameter dictionary belongs to the first filter only.
    if (p < dict.size() && dict[p] == '<') {
        if (!out.empty()) read_params(dict_at(dict, p), out[0]);
    } else if (p < dict.size() && dict[p] == '[') {
        std::string_view arr = array_at(dict, p);
        size_t n = 0;
        // Array entries pair with filters by position. "null" leaves that filter's defaults, and
        // anything else ends the pairing, so later filters keep their defaults.
        for (size_t i = skip_ws(arr, 0); i < arr.size() && n < out.size(); i = skip_ws(arr, i)) {
            if (arr.compare(i, 2, "<<") == 0) {
                std::string_view d = dict_at(arr, i);
                read_params(d, out[n++]);
                i += d.size() + 4;
            } else if (arr.compare(i, 4, "null") == 0) {
                ++n;
                i += 4;
            } else {
                break;
            }
        }
    }
    return out;
}

bool pdf_image_filter(std::string_view name) {
    return name == "DCTDecode" || name == "JPXDecode" || name == "CCITTFaxDecode" || name == "JBIG2Decode";
}

// A leading "<~" is skipped, whitespace is ignored and '~' ends the data. Every five digits give
// four bytes, and 'z' gives four zero bytes only at the start of a group.
bool ascii85_decode(std::string_view in, std::string& out, size_t max) {
    uint32_t tuple = 0;
    int n = 0;
    size_t i = 0;
    if (in.substr(0, 2) == "<~") i = 2;
    for (; i < in.size(); ++i) {
        const char c = in[i];
        if (pdf_is_space(c)) continue;
        if (c == '~') break;
        // The limit is checked before each digit, so up to four bytes past `max` can be written;
        // they are trimmed at the end.
        if (out.size() >= max) return true;
        if (c == 'z' && n == 0) {
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') return false;
        // 85^5 exceeds 2^32: the last digit of a group may overflow, which
        // only bad data does.
        const uint64_t v = uint64_t{tuple} * 85 + static_cast<uint32_t>(c - '!');
        if (v > 0xFFFFFFFFull) return false;
        tuple = static_cast<uint32_t>(v);
        if (++n == 5) {
            for (int s = 24; s >= 0; s -= 8) out += static_cast<char>(tuple >> s);
            tuple = 0;
            n = 0;
        }
    }
    // One leftover digit cannot hold a byte, so it is an error.
    if (n == 1) return false;
    if (n > 1) {
        // A partial group is padded with the highest digit and keeps n - 1 bytes.
        for (int k = n; k < 5; ++k) tuple = tuple * 85 + 84;
        for (int k = 0; k < n - 1; ++k) out += static_cast<char>(tuple >> (24 - 8 * k));
    }
    if (out.size() > max) out.resize(max);
    return true;
}

// Pairs of hex digits give bytes, ending at '>'. A non-hex character fails the whole decode. An
// odd final digit becomes the high nibble of one last byte, so "A" gives 0xA0.
bool asciihex_decode(std::string_view in, std::string& out, size_t max) {
    int high = -1;
    for (char c : in) {
        if (c == '>') break;
        if (pdf_is_space(c)) continue;
        const int h = pdf_hex_value(c);
        if (h < 0) return false;
        if (high < 0) {
            high = h;
            continue;
        }
        if (out.size() >= max) return true;
        out += static_cast<char>(high << 4 | h);
        high = -1;
    }
    if (high >= 0 && out.size() < max) out += static_cast<char>(high << 4);
    return true;
}

// Codes are read most significant bit first, starting at 9 bits and growing to 12. Code 256 clears
// the table and 257 ends the data. Entries store only their last byte and their prefix entry, and
// the prefix chain is walked to rebuild the string.
bool lzw_decode(std::string_view in, std::string& out, bool early_change, size_t max) {
    // Entry i is its prefix entry plus one byte; entries below 256 are bytes.
    std::vector<uint16_t> prefix(4096);
    std::vector<uint8_t> last(4096), first(4096);
    std::vector<uint16_t> length(4096);
    for (int i = 0; i < 256; ++i) {
        last[i] = first[i] = static_cast<uint8_t>(i);
        length[i] = 1;
    }
    const int early = early_change ? 1 : 0;
    int bits = 9, next = 258, prev = -1;
    uint32_t buf = 0;
    int have = 0;
    size_t i = 0;
    auto write = [&](int code) {
        const size_t at = out.size();
        out.resize(at + length[code]);
        // The chain is walked from the last byte back to the first, so the string is filled from
        // its end.
        for (int c = code, k = length[code]; k > 0; c = prefix[c]) out[at + --k] = static_cast<char>(last[c]);
    };
    while (out.size() < max) {
        while (have < bits && i < in.size()) {
            buf = buf << 8 | static_cast<unsigned char>(in[i++]);
            have += 8;
        }
        if (have < bits) break;  // the data ends without an end code
        const int code = static_cast<int>(buf >> (have - bits) & ((1u << bits) - 1));
        have -= bits;
        if (code == 256) {
            bits = 9;
            next = 258;
            prev = -1;
            continue;
        }
        if (code == 257) break;
        if (prev < 0) {
            // The first code after a clear must name a single byte, because no previous string
            // exists to build an entry from.
            if (code > 255) return false;
            write(code);
            prev = code;
            continue;
        }
        // A code may equal `next` only while that entry can still be defined; once all 4096
        // entries exist it cannot.
        if (code > next || (code == next && next >= 4096)) return false;
        if (next < 4096) {
            // The new entry is the previous string plus the first byte of this
            // one, which for the entry being defined is its own first byte.
            prefix[next] = static_cast<uint16_t>(prev);
            last[next] = code == next ? first[prev] : first[code];
            first[next] = first[prev];
            length[next] = static_cast<uint16_t>(std::min<int>(length[prev] + 1, 4096));
            ++next;
        }
        write(code);
        prev = code;
        // With early change the width grows one code sooner: 10 bits once `next` reaches 511
        // rather than 512. Entries stop being added at 4096 while the width stays at 12.
        if (next + early >= (1 << bits) && bits < 12) ++bits;
    }
    if (out.size() > max) out.resize(max);
    return true;
}

// A length byte below 128 copies that many plus one bytes, cut short at the end of the input. A
// byte above 128 repeats the next byte 257 minus that many times, so 254 gives three copies. 128
// ends the data.
bool runlength_decode(std::string_view in, std::string& out, size_t max) {
    for (size_t i = 0; i < in.size() && out.size() < max;) {
        const unsigned len = static_cast<unsigned char>(in[i++]);
        if (len == 128) break;
        if (len < 128) {
            const size_t n = std::min<size_t>(len + 1, in.size() - i);
            out.append(in.substr(i, n));
            i += n;
        } else {
            if (i >= in.size()) return false;
            out.append(257 - len, in[i++]);
        }
    }
    if (out.size() > max) out.resize(max);
    return true;
}

namespace {

// Predicts from left `a`, above `b` and upper-left `c`, preferring `a`, then `b` on ties.
unsigned char paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

}  // namespace

bool unpredict(std::string& data, const PdfFilter& f) {
    if (f.predictor < 2) return true;
    if (f.colors < 1 || f.colors > 32 || f.columns < 1 || f.columns > kMaxColumns ||
        (f.bits != 1 && f.bits != 2 && f.bits != 4 && f.bits != 8 && f.bits != 16))
        return false;
    // A row longer than the data is one partial row: no buffer beyond it.
    const size_t row = std::min((static_cast<size_t>(f.colors) * f.bits * f.columns + 7) / 8,
                                std::max<size_t>(data.size(), 1));
    // At least one byte, so samples narrower than a byte are predicted from the previous byte.
    const size_t bpp = std::max<size_t>(1, static_cast<size_t>(f.colors) * f.bits / 8);
    if (f.predictor == 2) {
        // TIFF: each sample after the first of a row is a difference; bytes
        // of 8-bit samples only, which is what text streams use.
        if (f.bits != 8) return false;
        // A trailing row shorter than `row` is left as it is.
        for (size_t r = 0; r + row <= data.size(); r += row)
            for (size_t k = bpp; k < row; ++k) data[r + k] = static_cast<char>(data[r + k] + data[r + k - bpp]);
        return true;
    }
    // PNG: every row starts with its own filter type.
    std::string out;
    out.reserve(data.size() / (row + 1) * row);
    // The row above the first row is taken as all zeros.
    std::string prior(row, '\0');
    for (size_t r = 0; r < data.size(); r += row + 1) {
        const unsigned type = static_cast<unsigned char>(data[r]);
        std::string cur = data.substr(r + 1, row);
        // A short final row is zero-padded, so the output can be longer than the input.
        cur.resize(row, '\0');
        for (size_t k = 0; k < row; ++k) {
            const int a = k >= bpp ? static_cast<unsigned char>(cur[k - bpp]) : 0;
            const int b = static_cast<unsigned char>(prior[k]);
            const int c = k >= bpp ? static_cast<unsigned char>(prior[k - bpp]) : 0;
            int add = 0;
            switch (type) {
            case 0: break;
            case 1: add = a; break;
            case 2: add = b; break;
            case 3: add = (a + b) / 2; break;
            case 4: add = paeth(a, b, c); break;
            // An unknown filter type fails the whole stream, not only that row.
            default: return false;
            }
            cur[k] = static_cast<char>(static_cast<unsigned char>(cur[k]) + add);
        }
        out += cur;
        prior.swap(cur);
    }
    data.swap(out);
    return true;
}

FilterResult run_filters(const std::vector<PdfFilter>& filters, std::string_view data, std::string& out, size_t max,
                         Work* work) {
    // `cur` holds the output of the last filter applied, starting from the raw data.
    std::string cur(data), next;
    for (const PdfFilter& f : filters) {
        // Image data is not decoded, and `out` is left untouched.
        if (pdf_image_filter(f.name)) return FilterResult::image;
        next.clear();
        bool ok = true;
        if (f.name == "FlateDecode") {
            std::vector<uint8_t> inflated;
            const auto* in = reinterpret_cast<const uint8_t*>(cur.data());
            ok = work ? z_inflate_auto(in, cur.size(), inflated, max, nullptr, *work)
                      : z_inflate_auto(in, cur.size(), inflated, max);
            next.assign(reinterpret_cast<const char*>(inflated.data()), inflated.size());
        } else if (f.name == "ASCII85Decode") {
            ok = ascii85_decode(cur, next, max);
        } else if (f.name == "ASCIIHexDecode") {
            ok = asciihex_decode(cur, next, max);
        } else if (f.name == "LZWDecode") {
            ok = lzw_decode(cur, next, f.early_change, max);
        } else if (f.name == "RunLengthDecode") {
            ok = runlength_decode(cur, next, max);
        } else if (f.name != "Crypt") {
            return FilterResult::failed;  // a filter this reader does not know
        }
        // Crypt leaves `next` empty and is not swapped in, so it passes the data through
        // unchanged.
        if (f.name != "Crypt") cur.swap(next);
        if (ok && (f.name == "FlateDecode" || f.name == "LZWDecode")) ok = unpredict(cur, f);
        // Inflate charges its own output, tries included.
        if (work && f.name != "FlateDecode" && !work->charge(cur.size())) ok = false;
        if (!ok) {
            // On failure `out` receives the failing filter's partial output, which may still
            // contain some readable text.
            out.swap(cur);
            return FilterResult::failed;
        }
    }
    out.swap(cur);
    return FilterResult::ok;
}
