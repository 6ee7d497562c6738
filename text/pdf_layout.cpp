#include "text/pdf_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// Gaps measured in font sizes: a word gap is wider than a tenth of the size
// (tight kerning never is, a space glyph is about a quarter); a baseline
// within half the size is the same line (sub- and superscripts); a drop of
// more than two sizes is a paragraph or block break.
constexpr double kWordGap = 0.1;
constexpr double kSameLine = 0.5;
constexpr double kBlankLine = 2.0;
// A run that starts this far back on the same baseline is another piece of
// text (a table cell drawn out of order), kept apart by a space.
constexpr double kJumpBack = 1.0;

bool is_blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

void LineBuilder::end_line() {
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    out_ += '\n';
    open_ = false;
}

void LineBuilder::add(std::string_view text, const TextRun& r) {
    if (text.empty()) return;
    // Spaces alone only matter between words of one line.
    if (is_blank(text) && !open_) return;
    const double size = std::max(std::abs(r.size), std::abs(size_));
    if (open_) {
        const double dy = y_ - r.y;
        const bool same = r.dir == dir_ && std::abs(dy) <= kSameLine * size;
        if (!same) {
            end_line();
            if (r.dir == dir_ && dy > kBlankLine * size) out_ += '\n';
        } else {
            const double gap = r.x - end_;
            const bool word = gap > kWordGap * size || gap < -kJumpBack * size;
            if (word && out_.back() != ' ' && text.front() != ' ') out_ += ' ';
        }
    }
    if (open_ && out_.back() == ' ') {
        // Never a second space next to a space glyph.
        size_t b = text.find_first_not_of(' ');
        text = b == std::string_view::npos ? std::string_view() : text.substr(b);
    }
    out_ += text;
    // A superscript does not move the line's baseline.
    if (!open_ || std::abs(r.size) >= std::abs(size_)) {
        y_ = r.y;
        size_ = r.size;
    }
    end_ = r.end;
    if (!open_) dir_ = r.dir;
    open_ = true;
}

void LineBuilder::finish() {
    if (open_) end_line();
}

std::string lines_from_runs(const std::vector<TextRun>& runs) {
    std::string out;
    LineBuilder b(out);
    for (const TextRun& r : runs) b.add(r);
    b.finish();
    return out;
}
