// Case-blind search for ASCII letters, without a folded copy of the text:
// the matching rule of the search, shared by its counts and its excerpts.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

inline unsigned char fold_byte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return static_cast<unsigned char>(b - 'A') < 26 ? static_cast<unsigned char>(b + 32) : b;
}

inline bool is_ascii_letter(unsigned char b) { return static_cast<unsigned char>((b | 0x20) - 'a') < 26; }

// A case-blind search for a lowered needle. It waits with memchr for one byte
// of the needle that has no case, preferring a UTF-8 continuation byte (in
// CJK text each occurs about once in a hundred bytes, where a lead byte
// occurs every few); a needle of letters alone goes by Horspool's shifts over
// folded bytes.
class FoldedNeedle {
public:
    explicit FoldedNeedle(std::string_view lowered) : key_(lowered) {
        for (size_t i = key_.size(); i-- > 0;) {
            const auto b = static_cast<unsigned char>(key_[i]);
            if (b >= 0x80 && b < 0xC0) {
                anchor_ = i;
                break;
            }
            if (anchor_ == kNone && !is_ascii_letter(b)) anchor_ = i;
        }
        for (size_t& s : shift_) s = key_.size();
        for (size_t i = 0; i + 1 < key_.size(); ++i) shift_[static_cast<unsigned char>(key_[i])] = key_.size() - 1 - i;
    }

    size_t size() const { return key_.size(); }

    // The first occurrence at or after `from`, or npos.
    size_t find(std::string_view text, size_t from) const {
        const size_t m = key_.size();
        if (m == 0 || text.size() < m || from > text.size() - m) return std::string_view::npos;
        const size_t last = text.size() - m;
        if (anchor_ != kNone) {
            const char* base = text.data();
            const char want = key_[anchor_];
            for (size_t p = from; p <= last;) {
                const void* hit = std::memchr(base + p + anchor_, want, last - p + 1);
                if (!hit) break;
                p = static_cast<size_t>(static_cast<const char*>(hit) - base) - anchor_;
                if (matches(text, p)) return p;
                ++p;
            }
            return std::string_view::npos;
        }
        const auto end_byte = static_cast<unsigned char>(key_[m - 1]);
        for (size_t p = from; p <= last;) {
            const unsigned char end = fold_byte(text[p + m - 1]);
            if (end == end_byte && matches(text, p)) return p;
            p += shift_[end];
        }
        return std::string_view::npos;
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    bool matches(std::string_view text, size_t p) const {
        for (size_t k = 0; k < key_.size(); ++k)
            if (fold_byte(text[p + k]) != static_cast<unsigned char>(key_[k])) return false;
        return true;
    }

    std::string_view key_;
    size_t anchor_ = kNone;
    size_t shift_[256];
};


// Non-overlapping occurrences of the trimmed needle, ignoring ASCII case.
int count_occurrences(const std::string& text, const std::string& needle);

// The same count with the needle already trimmed and lower-cased: the text
// is folded on the way, in one pass, without a lowered copy.
int count_folded(std::string_view text, std::string_view lowered_needle);
// The same with the needle made once, for counting in many texts.
int count_folded(std::string_view text, const FoldedNeedle& key);
