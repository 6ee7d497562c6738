#include "text/pdf_content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "text/pdf_layout.h"
#include "text/pdf_tokens.h"
#include "text/text_common.h"

namespace {

// Nested q without Q beyond this depth are counted but not saved.
constexpr size_t kMaxSaved = 256;
// Forms drawn inside forms, at most this deep.
constexpr int kMaxFormDepth = 8;
// Bytes of form content one page walks in all, each drawing counted as
// kFormDrawCost more: a form drawn on every page or in every cell of a table
// is small, one multiplied by its own drawing is not.
constexpr uint64_t kMaxFormWalk = uint64_t(4) << 20;
constexpr uint64_t kFormDrawCost = 1024;
constexpr double kQuarterTurn = 1.5707963267948966;
// Bytes of one shown string decoded at a time, ending between codes, so
// that a string of ligatures stops near the room left.
constexpr size_t kDecodeChunk = 12288;

// An affine matrix [a b c d e f]; a point is a row vector times it.
struct Mat {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

Mat mul(const Mat& m, const Mat& n) {
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

struct GState {
    Mat ctm;
    double tc = 0, tw = 0, th = 1, tl = 0, ts = 0, size = 0;
    const PdfFont* font = nullptr;
};

bool is_string(const Tok& t) { return t.kind == TokKind::literal || t.kind == TokKind::hex; }

// The elements of the array a "TJ" shows, kept from the last "[" on:
// strings and position adjustments. Other tokens show nothing.
class ArrayElems {
public:
    void clear() {
        pool_.clear();
        items_.clear();
    }
    void add_string(std::string_view s) {
        pool_ += s;
        items_.push_back({pool_.size(), 0, false});
    }
    void add_number(double n) { items_.push_back({0, n, true}); }
    // Bytes held: strings and elements.
    size_t size() const { return pool_.size() + items_.size() * sizeof(Item); }
    // f(string, number, is_number) for each element until f returns false.
    template <class F>
    bool visit(F f) const {
        size_t from = 0;
        for (const Item& it : items_) {
            if (it.is_num) {
                if (!f(std::string_view(), it.num, true)) return false;
                continue;
            }
            if (!f(std::string_view(pool_).substr(from, it.end - from), 0.0, false)) return false;
            from = it.end;
        }
        return true;
    }

private:
    struct Item {
        uint64_t end;
        double num;
        bool is_num;
    };
    std::string pool_;
    std::vector<Item> items_;
};

class PageWalk {
public:
    PageWalk(const FontTable& fonts, std::string& out, size_t room, const FormLookup& forms, Work& work)
        : fonts_(&fonts), out_(out), room_(room), lines_(out), forms_(forms), work_(work) {}

    void run(std::string_view content) {
        walk(content);
        lines_.finish();
    }

private:
    // False when the walk must stop.
    bool walk(std::string_view content) {
        // An array element is shown once in any sane stream; arrays that share
        // their elements over and over ("] TJ ] TJ ...") end the walk once they
        // have cost more than the content itself.
        uint64_t budget = content.size();
        TokenReader rd(content);
        Tok t, prev;
        for (size_t i = 0; rd.next(t); ++i) {
            if (!work_.charge(t.text.size() + 1)) return false;
            if (t.kind == TokKind::keyword && !operate(t.text, prev, budget)) return false;
            if (t.kind == TokKind::number) {
                if (nums_.size() == 6) nums_.erase(nums_.begin());
                nums_.push_back(t.num);
            } else if (t.kind == TokKind::name) {
                name_ = t.text;
            } else if (is_string(t) && prev.kind == TokKind::name && prev.text == "ActualText") {
                actual_ = decode_pdf_string(t.text, nullptr, 1);
                has_actual_ = true;
            }
            // An array is kept no longer than the text it may still give.
            const bool full = elems_.size() > room_left();
            if (t.kind == TokKind::keyword && t.text == "[")
                elems_.clear();
            else if (!full && is_string(t) && !t.text.empty())
                elems_.add_string(t.text);
            else if (!full && t.kind == TokKind::number)
                elems_.add_number(t.num);
            std::swap(prev, t);
        }
        return true;
    }

    // A form is drawn in a graphics state of its own, its matrix on top of
    // the current one, with the text state it finds.
    bool draw_form(const std::string& name) {
        PdfForm form;
        if (!forms_ || depth_ >= kMaxFormDepth || !forms_(name, fonts_, form)) return true;
        // A form that draws itself, or others, many times over multiplies
        // at every level: what a page's forms may walk in all is bounded.
        if (form.content.size() + kFormDrawCost > form_room_) return true;
        form_room_ -= form.content.size() + kFormDrawCost;
        const FontTable* fonts = fonts_;
        const GState gs = gs_;
        const Mat tm = tm_, tlm = tlm_;
        const std::string last_name = name_;
        ArrayElems elems;
        std::swap(elems, elems_);
        gs_.ctm = mul(Mat{form.matrix[0], form.matrix[1], form.matrix[2], form.matrix[3], form.matrix[4], form.matrix[5]},
                      gs_.ctm);
        if (form.fonts) fonts_ = form.fonts;
        ++depth_;
        const size_t saved = saved_.size(), lost = lost_;
        bool more = walk(form.content);
        --depth_;
        saved_.resize(std::min(saved_.size(), saved));
        lost_ = lost;
        fonts_ = fonts;
        gs_ = gs;
        tm_ = tm;
        tlm_ = tlm;
        name_ = last_name;
        std::swap(elems, elems_);
        return more;
    }

    // The last `n` numbers before the operator, or false.
    bool operands(size_t n, double* v) const {
        if (nums_.size() < n) return false;
        std::copy(nums_.end() - static_cast<std::ptrdiff_t>(n), nums_.end(), v);
        return true;
    }

    // False when the walk must stop.
    bool operate(const std::string& op, const Tok& prev, uint64_t& budget) {
        double v[6];
        bool more = true;
        if (op == "Tj" || op == "'" || op == "\"") {
            if (op == "'") next_line();
            if (op == "\"" && operands(2, v)) {
                gs_.tw = v[0];
                gs_.tc = v[1];
                next_line();
            }
            if (is_string(prev)) show(prev.text);
        } else if (op == "TJ") {
            if (prev.kind == TokKind::keyword && prev.text == "]")
                more = show_array(budget);
            else if (is_string(prev))
                show(prev.text);
        } else if (op == "Td" || op == "TD") {
            if (operands(2, v)) {
                if (op == "TD") gs_.tl = -v[1];
                move_line(v[0], v[1]);
            }
        } else if (op == "T*") {
            next_line();
        } else if (op == "Tm") {
            if (operands(6, v)) tm_ = tlm_ = Mat{v[0], v[1], v[2], v[3], v[4], v[5]};
        } else if (op == "BT") {
            tm_ = tlm_ = Mat{};
        } else if (op == "cm") {
            if (operands(6, v)) gs_.ctm = mul(Mat{v[0], v[1], v[2], v[3], v[4], v[5]}, gs_.ctm);
        } else if (op == "q") {
            if (saved_.size() < kMaxSaved) saved_.push_back(gs_);
            else ++lost_;
        } else if (op == "Q") {
            if (lost_) {
                --lost_;
            } else if (!saved_.empty()) {
                gs_ = saved_.back();
                saved_.pop_back();
            }
        } else if (op == "Tf") {
            if (operands(1, v) && prev.kind == TokKind::number) {
                gs_.size = v[0];
                auto it = fonts_->find(name_);
                gs_.font = it == fonts_->end() ? nullptr : it->second;
            }
        } else if (op == "BDC" || op == "BMC") {
            // Only the outermost replacement counts: it stands for all inside.
            if (marked_.size() < kMaxSaved) marked_.push_back({op == "BDC" && has_actual_, actual_, false});
            else ++lost_marks_;
            has_actual_ = false;
            actual_.clear();
        } else if (op == "EMC") {
            if (lost_marks_) --lost_marks_;
            else if (!marked_.empty()) marked_.pop_back();
        } else if (op == "Do") {
            if (prev.kind == TokKind::name) more = draw_form(prev.text);
        } else if (op == "Tc" || op == "Tw" || op == "Tz" || op == "TL" || op == "Ts") {
            if (operands(1, v)) {
                if (op == "Tc") gs_.tc = v[0];
                else if (op == "Tw") gs_.tw = v[0];
                else if (op == "Tz") gs_.th = v[0] / 100;
                else if (op == "TL") gs_.tl = v[0];
                else gs_.ts = v[0];
            }
        }
        nums_.clear();
        return more && room_left() > 0;
    }

    size_t room_left() const {
        const size_t used = out_.size() + lines_.pending();
        return used >= room_ ? 0 : room_ - used;
    }

    // Where the chunk of `bytes` starting at `at` ends: near kDecodeChunk
    // bytes on, never inside a code of a CMap whose codes vary in length.
    static size_t chunk_end(const PdfFont& f, std::string_view bytes, size_t at) {
        if (!f.two_byte) return std::min(bytes.size(), at + kDecodeChunk);
        uint32_t code = 0, cid = 0;
        size_t i = at;
        for (size_t n; i - at < kDecodeChunk && (n = f.next_code(bytes, i, code, cid)) != 0;) i += n;
        return i > at ? i : bytes.size();
    }

    void move_line(double tx, double ty) {
        tlm_ = mul(Mat{1, 0, 0, 1, tx, ty}, tlm_);
        tm_ = tlm_;
    }
    void next_line() { move_line(0, -gs_.tl); }

    // Moves the text position along the baseline by `tx` in text space.
    void advance(double tx) {
        tm_.e += tx * tm_.a;
        tm_.f += tx * tm_.b;
    }

    // Moves the text position down the column of vertical writing by `ty`.
    void advance_down(double ty) {
        tm_.e -= ty * tm_.c;
        tm_.f -= ty * tm_.d;
    }

    bool vertical_font() const { return gs_.font && gs_.font->two_byte && gs_.font->cjk.vertical; }

    // Where the text position lies on the page, in the run's turned frame.
    void place(const Mat& m, double& along, double& across) const {
        const double x = gs_.ts * m.c + m.e, y = gs_.ts * m.d + m.f;
        switch (run_.dir) {
        case 1: along = y, across = -x; break;
        case 2: along = -x, across = -y; break;
        case 3: along = -y, across = x; break;
        default: along = x, across = y; break;
        }
    }

    void show(std::string_view bytes) {
        static const PdfFont kNoFont;
        const PdfFont& f = gs_.font ? *gs_.font : kNoFont;
        Mat m = mul(tm_, gs_.ctm);
        const double turn = std::atan2(m.b, m.a) / kQuarterTurn;
        // Vertical writing runs down the page: a quarter turn clockwise of
        // the text space's x axis.
        const bool vertical = vertical_font();
        run_.dir = ((static_cast<int>(std::lround(turn)) + (vertical ? 3 : 0)) % 4 + 4) % 4;
        run_.size = gs_.size * std::hypot(m.c, m.d);
        place(m, run_.x, run_.y);

        uint32_t code = 0, cid = 0;
        if (!work_.charge(bytes.size())) return;
        for (size_t i = 0, n; (n = f.next_code(bytes, i, code, cid)) != 0; i += n) {
            const double spacing = gs_.tc + (n == 1 && code == 32 ? gs_.tw : 0);
            if (vertical)
                advance_down(f.v_advance * f.scale * gs_.size - spacing);
            else
                advance((f.advance(cid) * f.scale * gs_.size + spacing) * gs_.th);
        }
        m = mul(tm_, gs_.ctm);
        double across;
        place(m, run_.end, across);
        auto span = std::find_if(marked_.begin(), marked_.end(), [](const Marked& k) { return k.actual; });
        if (span == marked_.end()) {
            // Each code gives at least one byte of text, so no more codes
            // than the room left are decoded, a chunk of whole codes at a time.
            std::string text;
            for (size_t at = 0, end; at < bytes.size() && text.size() <= room_left(); at = end) {
                end = chunk_end(f, bytes, at);
                const std::string_view part = bytes.substr(at, end - at);
                const size_t before = text.size();
                text += gs_.font ? decode_font_string(f, part) : decode_pdf_string(part, nullptr, 2);
                if (!work_.charge(text.size() - before)) break;
            }
            if (text.size() > room_left()) text.resize(utf8_char_start(text, room_left()));
            lines_.add(text, run_);
        } else if (!span->shown) {
            // The glyphs of an /ActualText span show its text once, where
            // they start; an empty one shows nothing.
            span->shown = true;
            std::string text = span->text;
            if (text.size() > room_left()) text.resize(utf8_char_start(text, room_left()));
            lines_.add(text, run_);
        }
    }

    bool show_array(uint64_t& budget) {
        return elems_.visit([&](std::string_view s, double num, bool is_num) {
            const uint64_t cost = s.size() + 1;
            if (cost > budget) return false;
            budget -= cost;
            if (is_num && vertical_font())
                advance_down(num / 1000 * gs_.size);
            else if (is_num)
                advance(-num / 1000 * gs_.size * gs_.th);
            else
                show(s);
            return room_left() > 0;
        });
    }

    // A marked-content sequence (BMC or BDC to EMC), with the /ActualText
    // that stands for its glyphs.
    struct Marked {
        bool actual;
        std::string text;
        bool shown;
    };

    const FontTable* fonts_;
    std::string& out_;
    const size_t room_;
    LineBuilder lines_;
    const FormLookup& forms_;
    Work& work_;
    uint64_t form_room_ = kMaxFormWalk;  // bytes of form content the page may still walk
    int depth_ = 0;
    GState gs_;
    std::vector<GState> saved_;
    size_t lost_ = 0;
    Mat tm_, tlm_;
    std::vector<double> nums_;
    std::string name_;
    ArrayElems elems_;
    TextRun run_;
    std::vector<Marked> marked_;
    size_t lost_marks_ = 0;
    std::string actual_;       // the last /ActualText, until its BDC
    bool has_actual_ = false;
};

}  // namespace

void content_lines(std::string_view content, const FontTable& fonts, std::string& out, size_t room,
                   const FormLookup& forms, Work* work) {
    Work own;
    PageWalk(fonts, out, room, forms, work ? *work : own).run(content);
}
