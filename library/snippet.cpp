#include "library/snippet.h"

#include <algorithm>

#include "text/folded.h"

namespace {

struct Occurrence {
    size_t pos = 0;
    size_t len = 0;
    size_t term = 0;
};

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

// The first occurrence of the window of at most `width` bytes that holds the
// most distinct terms, and the end of its last occurrence.
std::pair<size_t, size_t> best_window(const std::vector<Occurrence>& occ, size_t terms, size_t width) {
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
    return {occ[best_i].pos, best_end};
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
// occurrence whose mark the excerpt names as its own, or npos.
Snippet excerpt(std::string_view text, const std::vector<Occurrence>& occ, size_t first, size_t end, size_t width,
                size_t focus) {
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

Snippet make_snippet(std::string_view text, const std::vector<std::string>& terms, size_t width) {
    const std::vector<Occurrence> occ = occurrences(text, terms);
    if (occ.empty()) return excerpt(text, occ, 0, 0, width, std::string::npos);
    const auto [first, end] = best_window(occ, terms.size(), width);
    Snippet out = excerpt(text, occ, first, end, width, std::string::npos);
    out.page = page_before(text, first);
    return out;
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
