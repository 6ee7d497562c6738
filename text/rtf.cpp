#include "text/rtf.h"

#include <cctype>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "core/os.h"
#include "core/utf.h"

namespace {

constexpr size_t kMaxDepth = 256;  // deeper groups share the state of this one
constexpr int kMaxFonts = 4096;    // font numbers beyond this get no code page

bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Destinations whose text is no document text even without the \* mark.
bool skipped_destination(std::string_view word) {
    static const std::string_view kWords[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "listtable", "listoverridetable",
        "revtbl", "rsidtbl", "filetbl", "generator", "themedata", "colorschememapping",
        "datastore", "latentstyles", "xmlnstbl"};
    for (std::string_view w : kWords)
        if (w == word) return true;
    return false;
}

// The Chinese code page of an RTF character set or \ansicpg value, else 0:
// Western declarations are not trusted, as writers give GBK text a Western
// font often enough; those bytes are left to bytes_to_w.
unsigned charset_codepage(long charset) {
    return charset == 134 ? 936 : charset == 136 ? 950 : 0;
}

unsigned known_codepage(long cp) {
    return cp == 936 || cp == 950 ? static_cast<unsigned>(cp) : 0;
}

struct Group {
    bool skip = false;      // inside a destination that is not document text
    bool font_table = false;
    int font = -1;          // \fN in effect
    int uc = 1;             // fallback characters after each \uN
};

// Bytes of one run of \'hh escapes decoded at a time: memory stays in
// proportion to the text however long the run.
constexpr size_t kMaxRun = 65536;

class RtfReader {
public:
    RtfReader(std::string_view s, Work& work) : s_(s), work_(work) {}

    std::string run() {
        size_t charged = 0;
        for (uint32_t n = 0; i_ < s_.size(); ++n) {
            step();
            if ((n & 0xFFF) == 0) {
                if (!work_.charge(i_ - charged)) break;
                charged = i_;
            }
        }
        work_.charge(i_ - charged);
        flush_bytes();
        return std::move(out_);
    }

private:
    Group& top() { return stack_.back(); }

    void step() {
        char c = s_[i_];
        if (c == '\r' || c == '\n') {  // source line breaks, even inside a run of escapes
            ++i_;
            return;
        }
        if (c == '{') {
            flush_bytes();
            ++i_;
            if (depth_++ < kMaxDepth) stack_.push_back(top());
            if (s_.substr(i_, 2) == "\\*") {
                top().skip = true;
                i_ += 2;
            }
            return;
        }
        if (c == '}') {
            flush_bytes();
            ++i_;
            if (depth_ > 0 && depth_-- <= kMaxDepth) stack_.pop_back();
            return;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {  // an unescaped byte of the code page
            add_byte(c);
            ++i_;
            return;
        }
        if (c != '\\') {
            flush_bytes();
            if (!top().skip) out_ += c;
            ++i_;
            return;
        }
        if (i_ + 1 >= s_.size()) {
            i_ = s_.size();
            return;
        }
        char d = s_[i_ + 1];
        if (d == '\'') {
            hex_escape();
        } else if (d == '\\' || d == '{' || d == '}') {
            flush_bytes();
            if (!top().skip) out_ += d;
            i_ += 2;
        } else {
            flush_bytes();
            control_word();
        }
    }

    // \'hh: the byte joins the pending run, so that a double-byte character
    // split over two escapes (and over a source line break) decodes whole.
    void hex_escape() {
        int hi = i_ + 2 < s_.size() ? hex_value(s_[i_ + 2]) : -1;
        int lo = i_ + 3 < s_.size() ? hex_value(s_[i_ + 3]) : -1;
        if (hi < 0 || lo < 0) {  // not an escape: the quote is text
            flush_bytes();
            i_ += 1;
            return;
        }
        i_ += 4;
        add_byte(static_cast<char>(hi * 16 + lo));
    }

    void add_byte(char b) {
        if (top().skip) return;
        bytes_ += b;
        bytes_cp_ = codepage();
        if (bytes_.size() >= kMaxRun) flush_run();
    }

    // Decodes a long run but for a last byte that may start a character
    // whose second byte is still to come.
    void flush_run() {
        const std::string rest = bytes_.substr(bytes_.size() - 1);
        std::wstring w;
        if (bytes_cp_ && os::decode_codepage(bytes_cp_, bytes_.data(), bytes_.size(), w)) {
            out_ += u8(w);
            bytes_.clear();
            return;
        }
        bytes_.pop_back();
        flush_bytes();
        bytes_ = rest;
    }

    unsigned codepage() {
        int f = top().font;
        if (f >= 0 && static_cast<size_t>(f) < font_cp_.size() && font_cp_[f]) return font_cp_[f];
        return ansi_cp_;
    }

    void flush_bytes() {
        if (bytes_.empty()) return;
        std::wstring w;
        if (!bytes_cp_ || !os::decode_codepage(bytes_cp_, bytes_.data(), bytes_.size(), w)) w = bytes_to_w(bytes_);
        out_ += u8(w);
        bytes_.clear();
    }

    void control_word() {
        size_t k = i_ + 1;
        size_t w = k;
        while (k < s_.size() && is_alpha(s_[k])) ++k;
        std::string_view word = s_.substr(w, k - w);
        if (word.empty()) {  // a control symbol such as \~ or \-: the symbol is text
            i_ = k;
            if (i_ < s_.size() && s_[i_] == ' ') ++i_;
            return;
        }
        bool has_param = false, neg = false;
        long param = 0;
        if (k < s_.size() && s_[k] == '-' && k + 1 < s_.size() && is_digit(s_[k + 1])) {
            neg = true;
            ++k;
        }
        while (k < s_.size() && is_digit(s_[k])) {
            if (param < 100000000) param = param * 10 + (s_[k] - '0');
            has_param = true;
            ++k;
        }
        if (neg) param = -param;
        if (k < s_.size() && s_[k] == ' ') ++k;
        i_ = k;
        apply(word, has_param, param);
    }

    void apply(std::string_view word, bool has_param, long param) {
        Group& g = top();
        if (word == "u" && has_param) {
            unicode(param);
            return;
        }
        if (word == "bin" && has_param) {
            size_t n = param > 0 ? static_cast<size_t>(param) : 0;
            i_ += n < s_.size() - i_ ? n : s_.size() - i_;
            return;
        }
        if (word == "fonttbl") {
            g.skip = true;
            g.font_table = true;
        } else if (skipped_destination(word)) {
            g.skip = true;
        } else if (word == "f" && has_param) {
            g.font = param >= 0 && param < kMaxFonts ? static_cast<int>(param) : -1;
        } else if (word == "fcharset" && has_param && g.font_table) {
            set_font_cp(g.font, charset_codepage(param));
        } else if (word == "ansicpg" && has_param) {
            ansi_cp_ = known_codepage(param);
        } else if (word == "deff" && has_param) {
            stack_.front().font = param >= 0 && param < kMaxFonts ? static_cast<int>(param) : -1;
            if (stack_.size() > 1) g.font = stack_.front().font;
        } else if (word == "uc" && has_param) {
            g.uc = param >= 0 && param <= 10 ? static_cast<int>(param) : 1;
        } else if (!g.skip) {
            if (word == "par" || word == "line" || word == "row" || word == "cell") out_ += '\n';
            else if (word == "tab") out_ += '\t';
        }
    }

    void set_font_cp(int font, unsigned cp) {
        if (font < 0) return;
        if (font_cp_.size() <= static_cast<size_t>(font)) font_cp_.resize(font + 1, 0);
        font_cp_[font] = cp;
    }

    // \uN with its fallback characters; a surrogate pair joins into one
    // character, a lone surrogate gives nothing.
    void unicode(long v) {
        if (v < 0) v += 65536;
        skip_fallback(top().uc);
        if (top().skip || v < 0 || v > 0xFFFF) return;
        if (v >= 0xD800 && v <= 0xDBFF) {
            high_ = static_cast<uint32_t>(v);
            high_at_ = out_.size();
            return;
        }
        if (v >= 0xDC00 && v <= 0xDFFF) {
            if (high_ && high_at_ == out_.size())
                append_utf8(out_, 0x10000 + ((high_ - 0xD800) << 10) + (static_cast<uint32_t>(v) - 0xDC00));
            high_ = 0;
            return;
        }
        high_ = 0;
        if (v == 0) out_ += '\0';
        else append_utf8(out_, static_cast<uint32_t>(v));
    }

    // Passes over n fallback characters: plain characters or \'hh escapes.
    void skip_fallback(int n) {
        for (; n > 0 && i_ < s_.size(); --n) {
            if (s_[i_] == '\\' && i_ + 1 < s_.size() && s_[i_ + 1] == '\'') i_ += 4;
            else if (s_[i_] != '\\' && s_[i_] != '{' && s_[i_] != '}') ++i_;
            else break;
        }
        if (i_ > s_.size()) i_ = s_.size();
    }

    std::string_view s_;
    Work& work_;
    size_t i_ = 0;
    std::string out_;
    std::vector<Group> stack_{Group()};
    size_t depth_ = 0;
    std::string bytes_;        // \'hh bytes not yet decoded
    unsigned bytes_cp_ = 0;    // their code page, 0 when unknown
    unsigned ansi_cp_ = 0;
    std::vector<unsigned> font_cp_;
    uint32_t high_ = 0;        // a high surrogate waiting for its pair
    size_t high_at_ = 0;       // the text's length when it came
};

}  // namespace

ExtractResult from_rtf(std::string_view s, Work* work) {
    Work own;
    ExtractResult r;
    r.text = RtfReader(s, work ? *work : own).run();
    r.ok = !r.text.empty();
    return r;
}
