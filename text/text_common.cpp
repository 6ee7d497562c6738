/*
 * Shared helpers of the text extractors: blank-line collapsing, a natural sort order for names
 * with numbers, UTF-8 boundary and structure checks, and conversion of legacy code-page bytes and
 * UTF-16 units to UTF-8. bytes_to_w tries the code pages of kCps in turn through
 * os::decode_codepage. Failing those, it falls back to one wchar_t per byte, so it returns text
 * for any non-empty input.
 */
#include "text/text_common.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "core/ascii.h"
#include "core/os.h"
#include "core/utf.h"

namespace {

// Code pages tried for legacy bytes: GBK, Big5, Western European.
constexpr unsigned kCps[] = {936, 950, 1252};

// Value of the digit run at s[i..], saturating instead of overflowing.
long long digit_run(const std::string& s, size_t& i) {
    long long v = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) {
        int d = s[i] - '0';
        // This is the overflow test v * 10 + d > LLONG_MAX, rearranged so that it cannot overflow
        // itself; once saturated, the value stays at LLONG_MAX.
        v = v > (LLONG_MAX - d) / 10 ? LLONG_MAX : v * 10 + d;
    }
    return v;
}

size_t count_private_use(const std::wstring& w) {
    size_t n = 0;
    // U+E000 to U+F8FF is the BMP private-use area, which bytes_to_w takes as the mark of a poor
    // legacy decoding.
    for (wchar_t c : w)
        if (c >= 0xE000 && c <= 0xF8FF) ++n;
    return n;
}

}  // namespace

void collapse_blank(std::string& text) {
    std::string out;
    out.reserve(text.size());
    int run = 0;
    for (char c : text) {
        // A CR is dropped without ending the run, so CRLF line ends collapse like LF:
        // "a\r\n\r\n\r\nb" gives "a\n\nb".
        if (c == '\r') continue;
        if (c == '\n') {
            if (run < 2) out += c;
            ++run;
        } else {
            out += c;
            run = 0;
        }
    }
    text.swap(out);
}

bool natural_less(const std::string& a, const std::string& b) {
    // An empty a sorts first unless b is empty too; after that, a[i] is read only while i lies
    // inside a, because the loop stops once a is used up.
    if (a.empty()) return !b.empty();
    size_t i = 0, j = 0;
    while (j < b.size()) {
        char ca = a[i], cb = b[j];
        if (!is_digit(ca)) {
            // Bytes compare as signed char, so bytes of 0x80 and up sort before ASCII.
            if (ca != cb) return static_cast<signed char>(ca) < static_cast<signed char>(cb);
            ++i;
            ++j;
        } else if (!is_digit(cb)) {
            return static_cast<signed char>(ca) < static_cast<signed char>(cb);
        } else {
            // Digit runs compare by value, so "slide2" comes before "slide10". Equal values such
            // as "07" and "7" go on to the next characters, and if everything else ties the
            // shorter string comes first.
            long long na = digit_run(a, i);
            long long nb = digit_run(b, j);
            if (na != nb) return na < nb;
        }
        if (i >= a.size()) break;
    }
    return a.size() < b.size();
}

bool is_delim(unsigned char c) {
    // The NUL check matters because strchr finds the string's terminator for 0, which would make
    // NUL count as a delimiter.
    return c && std::strchr("%()/<>[]{}", c) != nullptr;
}

void append_utf16be(std::string& out, uint32_t code_point) {
    // Zero is skipped; every other value goes to append_utf8 as it is.
    if (code_point) append_utf8(out, code_point);
}

size_t utf8_char_start(std::string_view s, size_t pos) {
    if (pos >= s.size()) return s.size();
    while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
    return pos;
}

bool valid_utf8(std::string_view bytes) {
    size_t i = 0, n = bytes.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t follow;
        if (c < 0x80) follow = 0;
        else if ((c & 0xE0) == 0xC0) follow = 1;
        else if ((c & 0xF0) == 0xE0) follow = 2;
        else if ((c & 0xF8) == 0xF0) follow = 3;
        else return false;
        // This catches a sequence cut off by the end without adding to i; since i < n here, the
        // subtraction does not wrap.
        if (follow > n - i - 1) return false;
        for (size_t k = 1; k <= follow; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += follow + 1;
    }
    return true;
}

std::wstring bytes_to_w(std::string_view bytes) {
    std::wstring out;
    if (bytes.empty()) return out;
    // Code page 936 accepts most Big5 text too, mapping many of its pairs to
    // private-use characters; such a result loses to a cleaner 950 decoding.
    std::wstring gbk, big5;
    bool gbk_ok = os::decode_codepage(kCps[0], bytes.data(), bytes.size(), gbk);
    size_t gbk_pua = gbk_ok ? count_private_use(gbk) : 0;
    // GBK with no private-use characters is taken without trying Big5; otherwise the decoding with
    // fewer private-use characters wins, with GBK winning a tie.
    if (gbk_ok && gbk_pua == 0) return gbk;
    bool big5_ok = os::decode_codepage(kCps[1], bytes.data(), bytes.size(), big5);
    if (gbk_ok && (!big5_ok || gbk_pua <= count_private_use(big5))) return gbk;
    if (big5_ok) return big5;
    // Code page 1252 comes next, and last one wchar_t per byte as ISO 8859-1, which cannot fail.
    if (os::decode_codepage(kCps[2], bytes.data(), bytes.size(), out)) return out;
    out.clear();
    out.reserve(bytes.size());
    for (char c : bytes) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

std::string utf16_to_utf8(const uint16_t* units, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        // A high surrogate joins only with a low one directly after it: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}
