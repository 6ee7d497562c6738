/*
 * Builds search-result excerpts and occurrence counts. make_snippet looks for the query's first
 * word, first exactly and then case-blind through FoldedNeedle. It then cuts a window of up to
 * width bytes around that word on UTF-8 boundaries. count_folded counts successive FoldedNeedle
 * matches. FoldedNeedle folds each text byte's A–Z to lower case before comparing, so its needle
 * must already be lower-cased.
 */
#include "text/snippet.h"

#include <cctype>
#include <cstring>

#include "core/util.h"
#include "text/text_common.h"

namespace {

// The first `n` bytes, cut back to a character boundary.
std::string head(std::string_view s, size_t n) { return std::string(s.substr(0, utf8_char_start(s, n))); }

// ASCII space, comma and punctuation end a word, while bytes of 0x80 and up always belong to one,
// so CJK text is never split; a query of separators alone is returned whole.
std::string first_word(const std::string& q) {
    std::string word;
    for (char c : q) {
        unsigned char b = static_cast<unsigned char>(c);
        bool sep = b < 0x80 && (c == ' ' || c == ',' || std::ispunct(b));
        if (sep) {
            if (!word.empty()) return word;
        } else {
            word += c;
        }
    }
    return word.empty() ? q : word;
}

unsigned char fold(char c) {
    const auto b = static_cast<unsigned char>(c);
    // Unsigned wrap-around lets one comparison test A–Z, because bytes below 'A' wrap to large
    // values.
    return static_cast<unsigned char>(b - 'A') < 26 ? static_cast<unsigned char>(b + 32) : b;
}

// Setting bit 0x20 maps upper case onto lower case, so this is true for ASCII letters of either
// case and no other byte.
bool is_letter(unsigned char b) { return static_cast<unsigned char>((b | 0x20) - 'a') < 26; }

// A case-blind search for a lowered needle. It waits with memchr for one byte
// of the needle that has no case, preferring a UTF-8 continuation byte (in
// CJK text each occurs about once in a hundred bytes, where a lead byte
// occurs every few); a needle of letters alone goes by Horspool's shifts over
// folded bytes.
class FoldedNeedle {
public:
    explicit FoldedNeedle(std::string_view lowered) : key_(lowered) {
        // Scanning from the end, the last continuation byte wins at once; failing that, the last
        // byte that is not an ASCII letter is the anchor. Either byte folds to itself, so memchr
        // can look for it exactly.
        for (size_t i = key_.size(); i-- > 0;) {
            const auto b = static_cast<unsigned char>(key_[i]);
            if (b >= 0x80 && b < 0xC0) {
                anchor_ = i;
                break;
            }
            if (anchor_ == kNone && !is_letter(b)) anchor_ = i;
        }
        for (size_t& s : shift_) s = key_.size();
        // Horspool shifts: each key byte but the last gives its distance from the end. For "abc"
        // that is a→2 and b→1, and every other byte shifts 3.
        for (size_t i = 0; i + 1 < key_.size(); ++i) shift_[static_cast<unsigned char>(key_[i])] = key_.size() - 1 - i;
    }

    // The first occurrence at or after `from`, or npos.
    size_t find(std::string_view text, size_t from) const {
        const size_t m = key_.size();
        if (m == 0 || text.size() < m || from > text.size() - m) return std::string_view::npos;
        const size_t last = text.size() - m;
        if (anchor_ != kNone) {
            const char* base = text.data();
            const char want = key_[anchor_];
            for (size_t p = from; p <= last;) {
                // A match starting at p has its anchor byte at p + anchor_, and searching last - p
                // + 1 bytes keeps every hit's start at or before last. With 10 text bytes, a
                // 3-byte key and anchor 1, last is 7 and bytes 1 to 8 are searched.
                const void* hit = std::memchr(base + p + anchor_, want, last - p + 1);
                if (!hit) break;
                p = static_cast<size_t>(static_cast<const char*>(hit) - base) - anchor_;
                if (matches(text, p)) return p;
                // A false hit moves on only one byte, so overlapping candidates are still tried.
                ++p;
            }
            return std::string_view::npos;
        }
        const auto end_byte = static_cast<unsigned char>(key_[m - 1]);
        for (size_t p = from; p <= last;) {
            // The shift is indexed by the folded last byte of the window, which is comparable with
            // the lower-cased key bytes in the table.
            const unsigned char end = fold(text[p + m - 1]);
            if (end == end_byte && matches(text, p)) return p;
            p += shift_[end];
        }
        return std::string_view::npos;
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    bool matches(std::string_view text, size_t p) const {
        for (size_t k = 0; k < key_.size(); ++k)
            if (fold(text[p + k]) != static_cast<unsigned char>(key_[k])) return false;
        return true;
    }

    std::string_view key_;
    size_t anchor_ = kNone;
    size_t shift_[256];
};

}  // namespace

std::string make_snippet(std::string_view text, const std::string& query, int width) {
    // A negative width counts as 0.
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    const std::string q = trim(query);
    // With no query the excerpt is the start of the text. Twice width is taken before
    // collapse_blank, so the piece can still fill width after CRs and blank lines are removed.
    if (q.empty()) {
        std::string piece = head(text, 2 * w);
        collapse_blank(piece);
        return head(piece, w);
    }
    const std::string key = first_word(q);
    size_t pos = text.find(key);
    // The exact search runs first, and only a miss pays for the case-blind one; a miss there too
    // shows the start of the text.
    if (pos == std::string::npos) {
        const std::string lowered = lower_ascii(key);
        pos = FoldedNeedle(lowered).find(text, 0);
    }
    if (pos == std::string::npos) pos = 0;

    // The word is placed about a third in. With width 90 and the word at byte 100, the window
    // starts at byte 70, moved back to a character start, and takes up to 180 bytes.
    size_t start = pos > w / 3 ? utf8_char_start(text, pos - w / 3) : 0;
    std::string piece(text.substr(start, utf8_char_start(text, start + 2 * w) - start));
    // When the window starts mid-text and a line break comes within its first 20 bytes, the
    // partial line before that break is dropped.
    if (start > 0) {
        size_t lf = piece.find('\n');
        if (lf != std::string::npos && lf < 20) piece.erase(0, lf + 1);
    }
    collapse_blank(piece);
    piece = head(piece, w);
    // Line breaks become spaces only after collapse_blank and the cut to width, so the excerpt
    // comes out as one line.
    for (char& c : piece)
        if (c == '\n') c = ' ';
    return start > 0 ? "…" + piece : piece;
}

int count_folded(std::string_view text, std::string_view needle) {
    const FoldedNeedle key(needle);
    int n = 0;
    // Each search resumes past the previous match, so "aaaa" holds "aa" twice, not three times; an
    // empty needle counts 0.
    for (size_t p = key.find(text, 0); p != std::string_view::npos; p = key.find(text, p + needle.size())) ++n;
    return n;
}

int count_occurrences(const std::string& text, const std::string& needle) {
    return count_folded(text, lower_ascii(trim(needle)));
}
