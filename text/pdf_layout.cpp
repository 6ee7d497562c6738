#include "text/pdf_layout.h"

#include <algorithm>
#include <cmath>

#include "core/utf.h"

namespace {

// Gaps measured in font sizes: a word gap is wider than a tenth of the size
// (tight kerning never is, a space glyph is about a quarter); a baseline
// within half the size is the same line (sub- and superscripts); a drop of
// more than two sizes is a paragraph or block break.
constexpr double kWordGap = 0.1;
constexpr double kSameLine = 0.5;
constexpr double kBlankLine = 2.0;
// A run that starts this far back on the same baseline was drawn out of
// order (a page number before its running head): the line is put in order.
constexpr double kJumpBack = 1.0;
// The same text drawn again this close to where it was drawn is one text
// painted twice (a fake bold, a shadow) and is read once.
constexpr double kSameSpot = 0.15;
// Pieces of the line looked back through for such a copy.
constexpr size_t kCopyLookBack = 8;

// Between two Chinese or Japanese characters a gap is letter spacing or
// justification unless it is wider than a whole glyph: those scripts put no
// spaces between words.
constexpr double kCjkWordGap = 1.0;
// A gap between Chinese characters this much wider than the line's usual
// one parts two table cells or columns drawn glyph by glyph (wkhtmltopdf):
// justification widens every gap of a line alike.
constexpr double kCjkCellGap = 0.3;

// The code point of the UTF-8 sequence starting at `i` (lead byte bits only
// for a broken one).
uint32_t char_at(std::string_view s, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    const int more = lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    uint32_t cp = more == 0 ? lead : lead & (0x3F >> more);
    for (int k = 1; k <= more && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

uint32_t last_char(std::string_view s) {
    size_t i = s.size();
    while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
    return i > 0 ? char_at(s, i - 1) : 0;
}

// Han, kana, CJK punctuation and full-width forms; Hangul is written with
// spaces between words and is not among them.
bool is_cjk(uint32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

// A Chinese or Japanese character that is no punctuation: justification
// squeezes or widens the gaps beside punctuation on its own terms.
bool is_cjk_letter(uint32_t cp) {
    return is_cjk(cp) && !(cp >= 0x3000 && cp <= 0x303F) && !(cp >= 0xFE30 && cp <= 0xFE4F) &&
           !(cp >= 0xFF00 && cp <= 0xFFEF);
}

bool is_blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A line ending in a letter and a hyphen, the next starting with a small letter.
bool joins_hyphen(const std::string& out, std::string_view next) {
    const size_t n = out.size();
    return n >= 2 && out[n - 1] == '-' && is_letter(out[n - 2]) && next[0] >= 'a' && next[0] <= 'z';
}

// TeX and its kin set an accented letter as a spacing accent drawn over the
// letter; read together they are the one letter a search types.
struct Accent {
    uint32_t mark;
    const char* bases;
    const char32_t* letters;  // bases[i] under the mark
};
constexpr Accent kAccents[] = {
    {0x0060, "AaEeIiNnOoUuWwYy", U"ÀàÈèÌìǸǹÒòÙùẀẁỲỳ"},
    {0x00A8, "AaEeHhIiOotUuWwYy", U"ÄäËëḦḧÏïÖöẗÜüẄẅŸÿ"},
    {0x00AF, "AaEeGgIiOoUuYy", U"ĀāĒēḠḡĪīŌōŪūȲȳ"},
    {0x00B4, "AaCcEeGgIiKkLlNnOoRrSsUuWwYyZz", U"ÁáĆćÉéǴǵÍíḰḱĹĺŃńÓóŔŕŚśÚúẂẃÝýŹź"},
    {0x00B8, "CcDdEeGgHhKkLlNnRrSsTt", U"ÇçḐḑȨȩĢģḨḩĶķĻļŅņŖŗŞşŢţ"},
    {0x02C6, "AaCcEeGgHhIiJjOoSsUuWwYyZz", U"ÂâĈĉÊêĜĝĤĥÎîĴĵÔôŜŝÛûŴŵŶŷẐẑ"},
    {0x02C7, "AaCcDdEeGgHhIijKkLlNnOoRrSsTtUuZz", U"ǍǎČčĎďĚěǦǧȞȟǏǐǰǨǩĽľŇňǑǒŘřŠšŤťǓǔŽž"},
    {0x02D8, "AaEeGgIiOoUu", U"ĂăĔĕĞğĬĭŎŏŬŭ"},
    {0x02D9, "AaCcDdEeGgHhINnOoRrSsTtWwYyZz", U"ȦȧĊċḊḋĖėĠġḢḣİṄṅȮȯṘṙṠṡṪṫẆẇẎẏŻż"},
    {0x02DA, "AaUuwy", U"ÅåŮůẘẙ"},
    {0x02DB, "AaEeIiOoUu", U"ĄąĘęĮįǪǫŲų"},
    {0x02DC, "AaEeIiNnOoUuYy", U"ÃãẼẽĨĩÑñÕõŨũỸỹ"},
    {0x02DD, "OoUu", U"ŐőŰű"},
};

const Accent* accent_of(uint32_t cp) {
    for (const Accent& a : kAccents)
        if (a.mark == cp) return &a;
    return nullptr;
}

// The letter `base` under the accent, or 0. TeX puts accents on a dotless i.
uint32_t accented(const Accent& a, uint32_t base) {
    if (base == 0x131) base = 'i';
    if (base >= 0x80) return 0;
    const size_t at = std::string_view(a.bases).find(static_cast<char>(base));
    return at == std::string_view::npos ? 0 : a.letters[at];
}

size_t char_len(std::string_view s, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    return std::min(s.size() - i, size_t{lead < 0xC0 ? 1u : lead < 0xE0 ? 2u : lead < 0xF0 ? 3u : 4u});
}

}  // namespace

void LineBuilder::add(std::string_view text, const TextRun& r) {
    if (text.empty()) return;
    // Spaces alone only matter between words of one line.
    if (is_blank(text) && pieces_.empty()) return;
    if (is_copy(text, r)) return;
    if (!pieces_.empty()) {
        const double size = std::max(std::abs(r.size), std::abs(size_));
        const double dy = y_ - r.y;
        if (r.dir != dir_ || std::abs(dy) > kSameLine * size) {
            end_line();
            if (r.dir == dir_ && dy > kBlankLine * size) {
                out_ += '\n';
            } else if (r.dir == dir_ && dy > 0) {
                may_join_ = true;
            }
        }
    }
    if (pieces_.empty()) {
        dir_ = r.dir;
        y_ = r.y;
        size_ = r.size;
    } else if (std::abs(r.size) >= std::abs(size_)) {
        // A superscript does not move the line's baseline.
        y_ = r.y;
        size_ = r.size;
    }
    if (!pieces_.empty() && r.x < pieces_.back().end - kJumpBack * std::max(std::abs(r.size), std::abs(size_)))
        unordered_ = true;
    pieces_.push_back({pool_.size(), text.size(), r.x, r.end, r.y, std::abs(r.size)});
    pool_ += text;
}

bool LineBuilder::is_copy(std::string_view text, const TextRun& r) const {
    const double near = kSameSpot * std::abs(r.size);
    const size_t from = pieces_.size() > kCopyLookBack ? pieces_.size() - kCopyLookBack : 0;
    // Without a size every glyph stands at one spot: no copy can be told.
    if (r.dir != dir_ || near <= 0) return false;
    for (size_t i = pieces_.size(); i-- > from;) {
        const Piece& p = pieces_[i];
        if (std::abs(p.x - r.x) <= near && std::abs(p.y - r.y) <= near && std::abs(p.size - std::abs(r.size)) <= near &&
            std::string_view(pool_).substr(p.off, p.len) == text)
            return true;
    }
    return false;
}

// An accent that ends a piece drawn over the first letter of the next one,
// or starts a piece drawn over the last letter of the one before (the pieces
// overlap), becomes part of that letter.
void LineBuilder::join_accents() {
    auto text_of = [&](const Piece& p) { return pool_.substr(p.off, p.len); };
    auto set_text = [&](Piece& p, const std::string& text) {
        p.off = pool_.size();
        p.len = text.size();
        pool_ += text;
    };
    for (size_t i = 0; i < pieces_.size(); ++i) {
        Piece& p = pieces_[i];
        if (p.len == 0) continue;
        const std::string text = text_of(p);
        const double over = kWordGap * p.size;
        size_t last = text.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
        const Accent* end_accent = accent_of(char_at(text, last));
        if (end_accent && i + 1 < pieces_.size() && pieces_[i + 1].len > 0 && pieces_[i + 1].x < p.end - over) {
            const std::string next = text_of(pieces_[i + 1]);
            if (const uint32_t letter = accented(*end_accent, char_at(next, 0))) {
                std::string joined;
                append_utf8(joined, letter);
                set_text(pieces_[i + 1], joined + next.substr(char_len(next, 0)));
                set_text(p, text.substr(0, last));
                continue;
            }
        }
        const Accent* start_accent = accent_of(char_at(text, 0));
        if (start_accent && i > 0 && pieces_[i - 1].len > 0 && pieces_[i - 1].end > p.x + over) {
            std::string before = text_of(pieces_[i - 1]);
            size_t end = before.size() - 1;
            while (end > 0 && (static_cast<unsigned char>(before[end]) & 0xC0) == 0x80) --end;
            if (const uint32_t letter = accented(*start_accent, char_at(before, end))) {
                before.resize(end);
                append_utf8(before, letter);
                set_text(pieces_[i - 1], before);
                set_text(p, text.substr(char_len(text, 0)));
            }
        }
    }
}

// The lower median of the gaps between Chinese characters of adjacent
// pieces of the line; infinite with fewer than two, where none can be told
// from the rest.
double LineBuilder::usual_cjk_gap() const {
    std::vector<double> gaps;
    const Piece* before = nullptr;
    for (const Piece& p : pieces_) {
        if (p.len == 0) continue;
        const std::string_view text = std::string_view(pool_).substr(p.off, p.len);
        if (before && is_cjk_letter(last_char(std::string_view(pool_).substr(before->off, before->len))) &&
            is_cjk_letter(char_at(text, 0)))
            gaps.push_back(p.x - before->end);
        before = &p;
    }
    if (gaps.size() < 2) return HUGE_VAL;
    const auto mid = gaps.begin() + static_cast<std::ptrdiff_t>((gaps.size() - 1) / 2);
    std::nth_element(gaps.begin(), mid, gaps.end());
    return *mid;
}

void LineBuilder::end_line() {
    if (pieces_.empty()) return;
    if (unordered_)
        std::stable_sort(pieces_.begin(), pieces_.end(), [](const Piece& a, const Piece& b) { return a.x < b.x; });
    join_accents();
    const double usual = usual_cjk_gap();
    bool first = true;
    double end = 0, size = 0;
    for (const Piece& p : pieces_) {
        if (p.len == 0) continue;  // an accent now part of its letter
        std::string_view text = std::string_view(pool_).substr(p.off, p.len);
        if (first) {
            if (may_join_ && !out_.empty() && out_.back() == '\n') {
                out_.pop_back();
                if (joins_hyphen(out_, text))
                    out_.pop_back();  // a word hyphenated at the end of a line is found whole
                else
                    out_ += '\n';
            }
        } else {
            const double gap = p.x - end;
            const bool cjk = !out_.empty() && is_cjk(last_char(out_)) && is_cjk(char_at(text, 0));
            const double em = std::max(p.size, size);
            const bool cell = cjk && is_cjk_letter(last_char(out_)) && is_cjk_letter(char_at(text, 0)) &&
                              gap > usual + kCjkCellGap * em;
            const bool word = gap > (cjk ? kCjkWordGap : kWordGap) * em || cell || gap < -kJumpBack * em;
            if (word && out_.back() != ' ' && text.front() != ' ') out_ += ' ';
            // Never a second space next to a space glyph.
            if (out_.back() == ' ') {
                size_t b = text.find_first_not_of(' ');
                text = b == std::string_view::npos ? std::string_view() : text.substr(b);
            }
        }
        out_ += text;
        end = p.end;
        size = p.size;
        first = false;
    }
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    out_ += '\n';
    pieces_.clear();
    pool_.clear();
    unordered_ = false;
    may_join_ = false;
}

void LineBuilder::finish() { end_line(); }

std::string lines_from_runs(const std::vector<TextRun>& runs) {
    std::string out;
    LineBuilder b(out);
    for (const TextRun& r : runs) b.add(r);
    b.finish();
    return out;
}
