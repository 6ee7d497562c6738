// Positioned text runs turned into lines, the last stage of the PDF reader:
// a run that continues on the same baseline joins the current line (with a
// space where the gap before it is a word gap), a new baseline starts a new
// line (unless the last one ends in a hyphenated word, which is joined again)
// and a large jump leaves a blank line. Text painted twice at almost the same
// spot (a fake bold) is read once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One shown string, in page space turned so that its text runs left to
// right: x where it starts and where it ends along the baseline, y of the
// baseline (up is larger), the font size on the page.
struct TextRun {
    std::string text;
    double x = 0, end = 0, y = 0, size = 0;
    int dir = 0;  // quarter turns of the baseline: 0 left to right, 1 upward, ...
};

// Builds the lines of one page run by run into `out`. The runs of one line
// are kept until it ends, then put in order along the baseline when they
// were drawn out of order.
class LineBuilder {
public:
    explicit LineBuilder(std::string& out) : out_(out) {}
    void add(const TextRun& run) { add(run.text, run); }
    // The same with the text given apart (the run's own text is ignored).
    void add(std::string_view text, const TextRun& pos);
    // Ends the last line.
    void finish();
    // Bytes held for the line being built.
    size_t pending() const { return pool_.size() + pieces_.size() * sizeof(Piece); }

private:
    struct Piece {
        size_t off, len;  // in pool_
        double x, end, y, size;
    };
    // The same text drawn again at almost the same spot on this line.
    bool is_copy(std::string_view text, const TextRun& r) const;
    void join_accents();
    double usual_cjk_gap() const;
    void end_line();
    std::string& out_;
    std::vector<Piece> pieces_;   // the current line
    std::string pool_;            // their text
    bool unordered_ = false;
    bool may_join_ = false;       // the line follows the last one closely
    double y_ = 0, size_ = 0;
    int dir_ = 0;
};

// The lines of a list of runs, each ended by LF.
std::string lines_from_runs(const std::vector<TextRun>& runs);
