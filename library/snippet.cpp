#include "library/snippet.h"

#include <algorithm>

#include "text/folded.h"

namespace {

struct Occurrence {
    size_t pos = 0;
    size_t len = 0;
    size_t term = 0;
};

// The occurrences that start before `before`, in order.
std::vector<Occurrence> occurrences(std::string_view text, const std::vector<std::string>& terms,
                                    size_t before = std::string_view::npos) {
    std::vector<Occurrence> out;
    for (size_t k = 0; k < terms.size(); ++k) {
        if (terms[k].empty()) continue;
        const FoldedNeedle needle(terms[k]);
        const std::string_view part =
            before >= text.size() ? text : text.substr(0, std::min(text.size(), before + terms[k].size() - 1));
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
    size_t first = 0;     // where its first occurrence starts
    size_t end = 0;       // where its last occurrence ends
    size_t distinct = 0;  // how many different terms it holds
};

// The window of at most `width` bytes that holds the most distinct terms.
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

// The excerpt of at most `width` bytes holding [first, end), the stretch that
// occurrences were found for, placed about a third in. `focus` is the
// occurrence whose mark the excerpt names as its own, or npos. `shown_end`
// (when given) gets where in `text` the excerpt stops.
Snippet excerpt(std::string_view text, const std::vector<Occurrence>& occ, size_t first, size_t end, size_t width,
                size_t focus, size_t* shown_end = nullptr) {
    Snippet out;
    size_t start = 0;
    if (!occ.empty()) {
        const size_t span = end - first;
        const size_t lead = span < width ? std::min(width / 3, (width - span) / 2) : 0;
        start = first > lead ? first - lead : 0;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        // A partial first line is left out when the window starts after it.
        const size_t lf = text.substr(start, std::min<size_t>(20, first - start)).find('\n');
        if (start > 0 && lf != std::string_view::npos) start += lf + 1;
    }

    // Where each byte of the text that the excerpt walks lands in it, since
    // squeezed white space moves everything after it; npos inside a character.
    std::string& s = out.text;
    std::vector<size_t> at;
    size_t p = start;
    while (p < text.size()) {
        const size_t n = char_len(text, p);
        const bool space = is_space(text[p]);
        if (space ? s.size() + 1 > width && (s.empty() || s.back() != ' ') : s.size() + n > width) break;
        at.push_back(s.size());
        at.resize(at.size() + n - 1, std::string::npos);
        if (!space)
            s.append(text.substr(p, n));
        else if (s.empty() || s.back() != ' ')
            s += ' ';
        p += n;
    }
    at.push_back(s.size());
    if (shown_end) *shown_end = p;
    // Only the occurrences inside the walked stretch can be marked: found by
    // halving, so that a hit of a long book does not cost all its occurrences.
    const size_t prefix = start > 0 ? 3 : 0;
    auto k = static_cast<size_t>(
        std::lower_bound(occ.begin(), occ.end(), start, [](const Occurrence& o, size_t v) { return o.pos < v; }) -
        occ.begin());
    for (; k < occ.size() && occ[k].pos < p; ++k) {
        const size_t e = occ[k].pos + occ[k].len;
        if (e > p) continue;
        const size_t from = at[occ[k].pos - start], to = at[e - start];
        if (from == std::string::npos || to == std::string::npos || to <= from) continue;
        if (k == focus) out.focus = static_cast<int>(out.marks.size());
        out.marks.push_back({static_cast<int>(from + prefix), static_cast<int>(to - from)});
    }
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
    size_t wanted = 0;
    for (const std::string& t : terms) wanted += t.empty() ? 0 : 1;
    for (size_t before = 4096;; before *= 4) {
        const bool whole = before >= text.size();
        const std::vector<Occurrence> occ = occurrences(text, terms, before);
        if (occ.empty()) {
            if (whole) return excerpt(text, occ, 0, 0, width, std::string::npos);
            continue;
        }
        const Window w = best_window(occ, terms.size(), width);
        if (w.distinct < wanted && !whole) continue;
        size_t shown_end = 0;
        Snippet out = excerpt(text, occ, w.first, w.end, width, std::string::npos, &shown_end);
        if (!whole && shown_end >= before) continue;
        out.page = page_before(text, w.first);
        return out;
    }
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
        Snippet s = excerpt(text, occ, occ[k].pos, end, width, k);
        while (page < pages.size() && pages[page].first < occ[k].pos) ++page;
        s.page = page > 0 ? pages[page - 1].second : 0;
        out.push_back(std::move(s));
        k = next;
    }
    return out;
}
