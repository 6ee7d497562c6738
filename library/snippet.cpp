#include "library/snippet.h"

#include <algorithm>
#include <optional>

#include "text/folded.h"

namespace {

struct Occurrence {
    size_t pos = 0;
    size_t len = 0;
    size_t term = 0;
};

// The occurrences that start before `before`, in order.
std::vector<Occurrence> occurrences(std::string_view text, const std::vector<std::string>& terms, size_t before) {
    std::vector<Occurrence> out;
    for (size_t k = 0; k < terms.size(); ++k) {
        if (terms[k].empty()) continue;
        const FoldedNeedle needle(terms[k]);
        const std::string_view part = text.substr(0, std::min(text.size(), before + terms[k].size() - 1));
        size_t n = 0;
        for (size_t p = needle.find(part, 0); p != std::string_view::npos && p < before && n < kMaxSnippetOccurrences;
             p = needle.find(part, p + 1), ++n)
            out.push_back({p, terms[k].size(), k});
    }
    std::sort(out.begin(), out.end(), [](const Occurrence& a, const Occurrence& b) {
        return a.pos != b.pos ? a.pos < b.pos : a.len > b.len;
    });
    return out;
}

struct Window {
    size_t first = 0;
    size_t end = 0;
    size_t distinct = 0;
};

// The first occurrence of the window of at most `width` bytes that holds the
// most distinct terms, and the end of its last occurrence.
Window best_window(const std::vector<Occurrence>& occ, size_t terms, size_t width) {
    std::vector<size_t> in(terms, 0);
    size_t distinct = 0, best = 0, best_i = 0, best_end = occ[0].pos + occ[0].len;
    size_t i = 0;
    for (size_t j = 0; j < occ.size(); ++j) {
        if (in[occ[j].term]++ == 0) ++distinct;
        while (occ[j].pos + occ[j].len - occ[i].pos > width && i < j)
            if (--in[occ[i++].term] == 0) --distinct;
        if (distinct > best) {
            best = distinct;
            best_i = i;
            best_end = occ[j].pos + occ[j].len;
        }
    }
    return {occ[best_i].pos, best_end, best};
}

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

size_t char_len(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    while (n > 1 && (i + n > s.size())) --n;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// The page whose separator line comes last before `pos`.
int page_before(std::string_view text, size_t pos) {
    static constexpr std::string_view kSep = "----- 第 ";
    const size_t at = text.substr(0, pos).rfind(kSep);
    if (at == std::string_view::npos) return 0;
    int n = 0;
    for (size_t i = at + kSep.size(); i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 100000000; ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

// The excerpt from the occurrences that start before `before`; `shown_end`
// gets where in `text` it stops. nullopt when a later occurrence could still
// give a better window (some term is missing from the best one so far).
std::optional<Snippet> excerpt(std::string_view text, const std::vector<std::string>& terms, size_t width,
                               size_t before, size_t& shown_end) {
    Snippet out;
    const std::vector<Occurrence> occ = occurrences(text, terms, before);
    const bool whole = before >= text.size();
    size_t wanted = 0;
    for (const std::string& t : terms) wanted += t.empty() ? 0 : 1;
    size_t start = 0;
    if (occ.empty() && !whole) return std::nullopt;
    if (!occ.empty()) {
        const auto [first, end, distinct] = best_window(occ, terms.size(), width);
        if (distinct < wanted && !whole) return std::nullopt;
        const size_t span = end - first;
        const size_t lead = span < width ? std::min(width / 3, (width - span) / 2) : 0;
        start = first > lead ? first - lead : 0;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        // A partial first line is left out when the window starts after it.
        const size_t lf = text.substr(start, std::min<size_t>(20, first - start)).find('\n');
        if (start > 0 && lf != std::string_view::npos) start += lf + 1;
        out.page = page_before(text, first);
    }
    // Where each occurrence's first and last byte land in the excerpt, taken
    // on the way, since squeezed white space moves everything after it.
    std::string& s = out.text;
    std::vector<size_t> from(occ.size(), std::string::npos), to(occ.size(), std::string::npos);
    std::vector<size_t> by_end(occ.size());
    for (size_t k = 0; k < occ.size(); ++k) by_end[k] = k;
    std::sort(by_end.begin(), by_end.end(),
              [&](size_t a, size_t b) { return occ[a].pos + occ[a].len < occ[b].pos + occ[b].len; });
    size_t si = 0, ei = 0;
    auto note_positions = [&](size_t p) {
        for (; si < occ.size() && occ[si].pos <= p; ++si)
            if (occ[si].pos == p && p >= start) from[si] = s.size();
        for (; ei < by_end.size() && occ[by_end[ei]].pos + occ[by_end[ei]].len <= p; ++ei)
            if (occ[by_end[ei]].pos + occ[by_end[ei]].len == p) to[by_end[ei]] = s.size();
    };
    size_t p = start;
    while (p < text.size()) {
        const size_t n = char_len(text, p);
        const bool space = is_space(text[p]);
        if (space ? s.size() + 1 > width && (s.empty() || s.back() != ' ') : s.size() + n > width) break;
        note_positions(p);
        if (!space)
            s.append(text.substr(p, n));
        else if (s.empty() || s.back() != ' ')
            s += ' ';
        p += n;
    }
    note_positions(p);
    shown_end = p;
    const size_t prefix = start > 0 ? 3 : 0;
    for (size_t k = 0; k < occ.size(); ++k)
        if (from[k] != std::string::npos && to[k] != std::string::npos && to[k] > from[k])
            out.marks.push_back({static_cast<int>(from[k] + prefix), static_cast<int>(to[k] - from[k])});
    if (start > 0) s = "…" + s;
    if (p < text.size()) s += "…";
    return out;
}

}  // namespace

// The window holding every term is usually near the start: the text is
// searched in growing prefixes, and the whole only when some term is missing
// from every window of a prefix. A prefix's answer is the whole text's when
// its best window holds every term and the excerpt ends inside it.
Snippet make_snippet(std::string_view text, const std::vector<std::string>& terms, size_t width) {
    for (size_t before = 4096;; before *= 4) {
        size_t shown_end = 0;
        std::optional<Snippet> s = excerpt(text, terms, width, before, shown_end);
        if (s && (before >= text.size() || shown_end < before)) return std::move(*s);
        if (before >= text.size()) return Snippet{};
    }
}
