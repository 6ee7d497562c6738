#include "library/snippet.h"

#include <algorithm>
#include <deque>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/ascii.h"
#include "text/folded.h"

namespace {

struct Occurrence {
    size_t pos = 0;
    size_t len = 0;
    size_t term = 0;
};

// The occurrences of the terms, in order, at most kMaxSnippetOccurrences of each.
std::vector<Occurrence> occurrences(std::string_view text, const std::vector<std::string>& terms) {
    std::vector<Occurrence> out;
    for (size_t k = 0; k < terms.size(); ++k) {
        if (terms[k].empty()) continue;
        const FoldedNeedle needle(terms[k]);
        size_t n = 0;
        for (size_t p = needle.find(text, 0); p != std::string_view::npos && n < kMaxSnippetOccurrences;
             p = needle.find(text, p + 1), ++n)
            out.push_back({p, terms[k].size(), k});
    }
    std::sort(out.begin(), out.end(), [](const Occurrence& a, const Occurrence& b) {
        return a.pos != b.pos ? a.pos < b.pos : a.len > b.len;
    });
    return out;
}

// A case-blind search for a lowered needle of ASCII letters alone, which
// FoldedNeedle can only skip through by Horspool's shifts: 16 places at a
// time are tried on the needle's first and last bytes, since a letter's two
// cases differ in bit 0x20 alone.
size_t find_letters(std::string_view text, std::string_view key, size_t from) {
    const size_t m = key.size();
    if (m == 0 || text.size() < m || from > text.size() - m) return std::string_view::npos;
    const size_t last = text.size() - m;
    auto matches = [&](size_t p) {
        for (size_t k = 0; k < m; ++k)
            if (fold_byte(text[p + k]) != static_cast<unsigned char>(key[k])) return false;
        return true;
    };
    size_t p = from;
#if defined(__SSE2__)
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i head = _mm_set1_epi8(key[0]), tail = _mm_set1_epi8(key[m - 1]);
    auto folded = [&](size_t at) {
        return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at)), fold);
    };
    for (; p + 16 <= last + 1; p += 16) {
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(folded(p), head), _mm_cmpeq_epi8(folded(p + m - 1), tail));
        for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(both)); bits != 0; bits &= bits - 1) {
            const size_t at = p + static_cast<size_t>(__builtin_ctz(bits));
            if (matches(at)) return at;
        }
    }
#endif
    for (; p <= last; ++p)
        if (matches(p)) return p;
    return std::string_view::npos;
}

bool all_letters(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_letter(static_cast<unsigned char>(c)); });
}

// Occurrences of all the terms at once, in the text's order (the longer
// first where two start together), each term looked for only past its last
// one: one pass over the text however far the walk goes.
class OccurrenceStream {
public:
    OccurrenceStream(std::string_view text, const std::vector<std::string>& terms) : text_(text) {
        for (size_t k = 0; k < terms.size(); ++k)
            if (!terms[k].empty()) needles_.push_back({FoldedNeedle(terms[k]), terms[k], all_letters(terms[k]), k});
        for (size_t n = 0; n < needles_.size(); ++n) push(n, 0);
    }

    // The next occurrence, or false after the last.
    bool next(Occurrence& o) {
        if (heap_.empty()) return false;
        std::pop_heap(heap_.begin(), heap_.end(), later);
        const Pending p = heap_.back();
        heap_.pop_back();
        o = {p.pos, needles_[p.needle].key.size(), needles_[p.needle].term};
        push(p.needle, p.pos + 1);
        return true;
    }

private:
    struct Term {
        FoldedNeedle needle;
        std::string_view key;
        bool letters;
        size_t term;
    };
    struct Pending {
        size_t pos, len, needle;
    };
    static bool later(const Pending& a, const Pending& b) {
        if (a.pos != b.pos) return a.pos > b.pos;
        return a.len != b.len ? a.len < b.len : a.needle > b.needle;
    }
    void push(size_t n, size_t from) {
        const Term& t = needles_[n];
        const size_t p = t.letters ? find_letters(text_, t.key, from) : t.needle.find(text_, from);
        if (p == std::string_view::npos) return;
        heap_.push_back({p, t.key.size(), n});
        std::push_heap(heap_.begin(), heap_.end(), later);
    }

    std::string_view text_;
    std::vector<Term> needles_;
    std::vector<Pending> heap_;
};

struct Window {
    size_t first = 0;     // where its first occurrence starts
    size_t end = 0;       // where its last occurrence ends
    size_t distinct = 0;  // how many different terms it holds
    bool settled = false;  // no later text can change it
};

// The earliest window of at most `width` bytes that holds the most distinct
// terms. The walk stops as soon as a window holds every term, since none can
// hold more. In a prefix of a text (`whole` false) an occurrence may run past
// its end: only those that start where every term still fits are trusted,
// and the answer is settled only by a window that holds every term.
Window best_window(std::string_view text, const std::vector<std::string>& terms, size_t width, bool whole) {
    size_t wanted = 0, longest = 0;
    for (const std::string& t : terms) {
        wanted += t.empty() ? 0 : 1;
        longest = std::max(longest, t.size());
    }
    if (!whole && text.size() < longest) return {};
    const size_t safe = whole ? std::string_view::npos : text.size() - longest;
    OccurrenceStream stream(text, terms);
    std::deque<Occurrence> in_window;
    std::vector<size_t> in(terms.size(), 0);
    size_t distinct = 0;
    Window best;
    for (Occurrence o; stream.next(o);) {
        if (o.pos > safe) return best;
        in_window.push_back(o);
        if (in[o.term]++ == 0) ++distinct;
        while (o.pos + o.len - in_window.front().pos > width && in_window.size() > 1) {
            if (--in[in_window.front().term] == 0) --distinct;
            in_window.pop_front();
        }
        if (distinct > best.distinct) best = {in_window.front().pos, o.pos + o.len, distinct, distinct == wanted};
        if (best.settled) return best;
    }
    best.settled = whole;
    return best;
}

size_t char_len(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    while (n > 1 && (i + n > s.size())) --n;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

constexpr std::string_view kPageSep = "----- 第 ";

// The number after the separator at `at`.
int page_number(std::string_view text, size_t at) {
    int n = 0;
    for (size_t i = at + kPageSep.size(); i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 100000000; ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

// The page whose separator line comes last before `pos`.
int page_before(std::string_view text, size_t pos) {
    const size_t at = text.substr(0, pos).rfind(kPageSep);
    return at == std::string_view::npos ? 0 : page_number(text, at);
}

// The text's page separators: where each starts and its number, in order.
std::vector<std::pair<size_t, int>> page_starts(std::string_view text) {
    std::vector<std::pair<size_t, int>> out;
    for (size_t at = text.find(kPageSep); at != std::string_view::npos; at = text.find(kPageSep, at + 1))
        out.emplace_back(at, page_number(text, at));
    return out;
}

// An excerpt being cut: the text shown, walked from `start` to `stop`.
struct Cut {
    Snippet out;
    size_t start = 0;
    size_t stop = 0;
    // Where each byte of the walked stretch lands in the excerpt, since
    // squeezed white space moves everything after it; npos inside a character.
    std::vector<size_t> at;
};

// The stretch of at most `width` bytes holding [first, end), the stretch that
// occurrences were found for, placed about a third in; from the text's start
// when nothing was found (`found` false).
Cut cut(std::string_view text, bool found, size_t first, size_t end, size_t width) {
    Cut c;
    size_t start = 0;
    if (found) {
        const size_t span = end - first;
        const size_t lead = span < width ? std::min(width / 3, (width - span) / 2) : 0;
        start = first > lead ? first - lead : 0;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        // A partial first line is left out when the window starts after it.
        const size_t lf = text.substr(start, std::min<size_t>(20, first - start)).find('\n');
        if (start > 0 && lf != std::string_view::npos) start += lf + 1;
    }
    std::string& s = c.out.text;
    size_t p = start;
    while (p < text.size()) {
        const size_t n = char_len(text, p);
        const bool space = is_space(text[p]);
        if (space ? s.size() + 1 > width && (s.empty() || s.back() != ' ') : s.size() + n > width) break;
        c.at.push_back(s.size());
        c.at.resize(c.at.size() + n - 1, std::string::npos);
        if (!space)
            s.append(text.substr(p, n));
        else if (s.empty() || s.back() != ' ')
            s += ' ';
        p += n;
    }
    c.at.push_back(s.size());
    c.start = start;
    c.stop = p;
    return c;
}

// Marks the occurrences (in order) that lie wholly in the walked stretch;
// `focus` is the one whose mark the excerpt names as its own, or npos.
// They are found by halving, so that a hit of a long book does not cost all
// its occurrences.
void mark(Cut& c, const std::vector<Occurrence>& occ, size_t focus) {
    const size_t prefix = c.start > 0 ? 3 : 0;
    auto k = static_cast<size_t>(
        std::lower_bound(occ.begin(), occ.end(), c.start, [](const Occurrence& o, size_t v) { return o.pos < v; }) -
        occ.begin());
    for (; k < occ.size() && occ[k].pos < c.stop; ++k) {
        const size_t e = occ[k].pos + occ[k].len;
        if (e > c.stop) continue;
        const size_t from = c.at[occ[k].pos - c.start], to = c.at[e - c.start];
        if (from == std::string::npos || to == std::string::npos || to <= from) continue;
        if (k == focus) c.out.focus = static_cast<int>(c.out.marks.size());
        c.out.marks.push_back({static_cast<int>(from + prefix), static_cast<int>(to - from)});
    }
}

// The excerpt with "…" at a cut end.
Snippet finish(Cut& c, size_t text_size) {
    if (c.start > 0) c.out.text = "…" + c.out.text;
    if (c.stop < text_size) c.out.text += "…";
    return std::move(c.out);
}

}  // namespace

std::optional<Snippet> snippet_of_prefix(std::string_view text, bool whole, const std::vector<std::string>& terms,
                                         size_t width) {
    const Window w = best_window(text, terms, width, whole);
    if (!w.settled) return std::nullopt;
    Cut c = cut(text, w.distinct > 0, w.first, w.end, width);
    // The walk must have stopped for the width, not at the prefix's end,
    // nor inside a character that the prefix cuts.
    if (!whole && c.stop + 4 > text.size()) return std::nullopt;
    if (w.distinct > 0) {
        // Only the walked stretch is searched again for the marks.
        std::vector<Occurrence> occ = occurrences(text.substr(c.start, c.stop - c.start), terms);
        for (Occurrence& o : occ) o.pos += c.start;
        mark(c, occ, std::string::npos);
        c.out.page = page_before(text, w.first);
    }
    return finish(c, text.size());
}

Snippet make_snippet(std::string_view text, const std::vector<std::string>& terms, size_t width) {
    return *snippet_of_prefix(text, true, terms, width);
}

std::vector<Mark> merge_marks(std::vector<Mark> marks) {
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.start < b.start; });
    std::vector<Mark> out;
    for (const Mark& m : marks) {
        if (m.length <= 0) continue;
        if (!out.empty() && m.start <= out.back().start + out.back().length)
            out.back().length = std::max(out.back().length, m.start + m.length - out.back().start);
        else
            out.push_back(m);
    }
    return out;
}

std::vector<Mark> term_ranges(std::string_view text, const std::vector<std::string>& terms) {
    std::vector<Mark> marks;
    for (const Occurrence& o : occurrences(text, terms))
        marks.push_back({static_cast<int>(o.pos), static_cast<int>(o.len)});
    return merge_marks(std::move(marks));
}

std::vector<Snippet> hit_excerpts(std::string_view text, const std::vector<std::string>& terms, size_t width,
                                  size_t max_hits) {
    std::vector<Snippet> out;
    const std::vector<Occurrence> occ = occurrences(text, terms);
    const std::vector<std::pair<size_t, int>> pages = page_starts(text);
    size_t page = 0;
    for (size_t k = 0; k < occ.size() && out.size() < max_hits;) {
        // Occurrences that overlap make one hit.
        size_t end = occ[k].pos + occ[k].len, next = k + 1;
        for (; next < occ.size() && occ[next].pos < end; ++next) end = std::max(end, occ[next].pos + occ[next].len);
        Cut c = cut(text, true, occ[k].pos, end, width);
        mark(c, occ, k);
        Snippet s = finish(c, text.size());
        while (page < pages.size() && pages[page].first < occ[k].pos) ++page;
        s.page = page > 0 ? pages[page - 1].second : 0;
        out.push_back(std::move(s));
        k = next;
    }
    return out;
}
