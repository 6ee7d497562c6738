#include "text/ccitt.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// One code of the run-length tables: its bits written out, and the run.
struct Code {
    const char* bits;
    int run;
};

// Terminating codes (runs 0 to 63), then make-up codes (multiples of 64).
constexpr Code kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr Code kBlackCodes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},
    {"011", 4},            {"0011", 5},           {"0010", 6},           {"00011", 7},
    {"000101", 8},         {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},      {"000011000", 15},
    {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},
    {"000011001100", 28},  {"000011001101", 29},  {"000001101000", 30},  {"000001101001", 31},
    {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},
    {"000001010100", 44},  {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},  {"000001010011", 51},
    {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},  {"000000100111", 55},
    {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512},
    {"0000001101101", 576},  {"0000001001010", 640},  {"0000001001011", 704},  {"0000001001100", 768},
    {"0000001001101", 832},  {"0000001110010", 896},  {"0000001110011", 960},  {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Make-up codes past 1728, the same for both colours.
constexpr Code kWideCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// The two-dimensional coding modes; vertical ones carry a1 - b1.
enum Mode : int { kPass = 100, kHorizontal = 101 };
constexpr Code kModeCodes[] = {
    {"0001", kPass}, {"001", kHorizontal}, {"1", 0},     {"011", 1},      {"000011", 2},
    {"0000011", 3},  {"010", -1},          {"000010", -2}, {"0000010", -3},
};

// Codes are looked up by their next 13 bits (the longest code's length).
constexpr int kPeek = 13;

struct Entry {
    uint8_t len = 0;  // 0: no code starts with these bits
    int16_t value = 0;
};
using Table = std::array<Entry, 1 << kPeek>;

template <size_t N>
void fill(Table& t, const Code (&codes)[N]) {
    for (const Code& c : codes) {
        int len = 0;
        unsigned v = 0;
        for (const char* b = c.bits; *b; ++b, ++len) v = v * 2 + (*b == '1');
        const unsigned first = v << (kPeek - len);
        for (unsigned x = first; x < first + (1u << (kPeek - len)); ++x)
            t[x] = {static_cast<uint8_t>(len), static_cast<int16_t>(c.run)};
    }
}

struct Tables {
    Table white, black, modes;
    Tables() {
        fill(white, kWhiteCodes);
        fill(white, kWideCodes);
        fill(black, kBlackCodes);
        fill(black, kWideCodes);
        fill(modes, kModeCodes);
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// Bits of the input, most significant first; past the end they read as 0.
class Bits {
public:
    explicit Bits(std::string_view s) : p_(reinterpret_cast<const uint8_t*>(s.data())), n_(s.size()) {}
    uint32_t peek(int k) const {
        const uint64_t byte = pos_ >> 3;
        uint32_t v = 0;
        for (uint64_t i = byte; i < byte + 4; ++i) v = (v << 8) | (i < n_ ? p_[i] : 0u);
        return (v << (pos_ & 7)) >> (32 - k);
    }
    void skip(int k) { pos_ += static_cast<uint64_t>(k); }
    void rewind(uint64_t to) { pos_ = to; }
    void align() { pos_ = (pos_ + 7) & ~uint64_t{7}; }
    bool ended() const { return pos_ >= uint64_t{n_} * 8; }
    uint64_t pos() const { return pos_; }

private:
    const uint8_t* p_;
    uint64_t n_;
    uint64_t pos_ = 0;
};

constexpr uint32_t kEol = 1;  // eleven zero bits and a one, read as 12 bits

// Reads one code of `t`; its entry, len 0 when the bits are no code.
Entry read_code(Bits& b, const Table& t) {
    if (b.ended()) return {};
    const Entry e = t[b.peek(kPeek)];
    b.skip(e.len);
    return e;
}

// One run: make-up codes, then a terminating code; -1 on bad bits.
int read_run(Bits& b, const Table& t) {
    int total = 0;
    for (;;) {
        const Entry e = read_code(b, t);
        if (e.len == 0) return -1;
        total += e.value;
        if (e.value < 64) return total;
        if (total > kMaxCcittColumns) return -1;
    }
}

// A line as the positions where its colour changes, starting white; two
// changes at one place cancel, so that a reference line holds real edges only.
void add_change(std::vector<int>& line, int at) {
    if (!line.empty() && line.back() == at) {
        line.pop_back();
        return;
    }
    line.push_back(at);
}

bool decode_1d(Bits& b, std::vector<int>& cur, int columns) {
    const Tables& t = tables();
    cur.clear();
    bool black = false;
    for (int a0 = 0; a0 < columns; black = !black) {
        const int run = read_run(b, black ? t.black : t.white);
        if (run < 0) return false;
        a0 = std::min(columns, a0 + run);
        add_change(cur, a0);
    }
    return true;
}

// `ref` is the line above with three changes at `columns` after its own, so
// that b1 and b2 always exist.
bool decode_2d(Bits& b, const std::vector<int>& ref, std::vector<int>& cur, int columns) {
    const Tables& t = tables();
    cur.clear();
    int a0 = -1;  // before the first pixel
    bool black = false;
    size_t k = 0;  // first change of `ref` right of a0
    while (a0 < columns) {
        while (ref[k] <= a0) ++k;
        // Changes at even places turn black; b1 is the first that turns to
        // the colour opposite a0's.
        const size_t j = k + ((k & 1) != (black ? 1u : 0u) ? 1 : 0);
        const int b1 = ref[j], b2 = ref[j + 1];
        const Entry m = read_code(b, t.modes);
        if (m.len == 0) return false;
        if (m.value == kPass) {
            a0 = b2;
        } else if (m.value == kHorizontal) {
            const int r1 = read_run(b, black ? t.black : t.white);
            const int r2 = r1 < 0 ? -1 : read_run(b, black ? t.white : t.black);
            if (r2 < 0) return false;
            const int a1 = std::min(columns, std::max(a0, 0) + r1);
            const int a2 = std::min(columns, a1 + r2);
            add_change(cur, a1);
            add_change(cur, a2);
            a0 = a2;
        } else {
            const int a1 = std::min(columns, b1 + m.value);
            if (a1 < std::max(a0, 0)) return false;
            add_change(cur, a1);
            a0 = a1;
            black = !black;
        }
    }
    return true;
}

// Sets the black runs of `line` in one packed row.
void paint(const std::vector<int>& line, int columns, bool black_is_1, uint8_t* row) {
    for (size_t i = 0; i < line.size(); i += 2) {
        const int end = i + 1 < line.size() ? line[i + 1] : columns;
        for (int x = line[i]; x < end && x < columns; ++x) {
            const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
            if (black_is_1)
                row[x >> 3] |= bit;
            else
                row[x >> 3] &= static_cast<uint8_t>(~bit);
        }
    }
}

}  // namespace

bool ccitt_decode(std::string_view in, const CcittParams& p, std::string& out, uint64_t max_pixels, Work& work) {
    out.clear();
    if (p.columns < 1 || p.columns > kMaxCcittColumns || p.rows < 1 ||
        static_cast<uint64_t>(p.rows) * static_cast<uint64_t>(p.columns) > max_pixels)
        return false;
    const size_t row_bytes = (static_cast<size_t>(p.columns) + 7) / 8;
    if (!work.charge(row_bytes * static_cast<size_t>(p.rows))) return false;
    out.assign(row_bytes * static_cast<size_t>(p.rows), static_cast<char>(p.black_is_1 ? 0x00 : 0xFF));
    auto* rows = reinterpret_cast<uint8_t*>(out.data());
    Bits b(in);
    std::vector<int> ref{p.columns, p.columns, p.columns}, cur;
    for (int row = 0; row < p.rows; ++row) {
        const uint64_t before = b.pos();
        bool two_d = p.k < 0;
        if (p.k >= 0) {
            // An end-of-line code may precede a line, after fill bits that
            // end it on a byte boundary; two in a row end the page. Without
            // one, an aligned line starts at the next byte.
            while (!b.ended() && b.peek(12) == 0) b.skip(1);
            if (b.peek(12) == kEol) {
                b.skip(12);
                if (b.peek(12) == kEol) return true;
            } else {
                b.rewind(before);
                if (p.byte_align) b.align();
            }
            if (p.k > 0) {
                two_d = b.peek(1) == 0;
                b.skip(1);
            }
        } else {
            if (p.byte_align) b.align();
            if (b.peek(12) == kEol) return true;  // end of block
        }
        if (b.ended()) return false;
        const bool ok = two_d ? decode_2d(b, ref, cur, p.columns) : decode_1d(b, cur, p.columns);
        if (!ok) return false;
        paint(cur, p.columns, p.black_is_1, rows + static_cast<size_t>(row) * row_bytes);
        if (!work.charge((b.pos() - before) / 8 + cur.size())) return false;
        ref.assign(cur.begin(), cur.end());
        ref.insert(ref.end(), 3, p.columns);
    }
    return true;
}
