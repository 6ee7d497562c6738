// Stream filters: each decoder on known data, LZW against an encoder with the
// table growing past every code width, predictors, chains as streams name
// them, and their bounds.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "pdf_test_util.h"
#include "text/pdf.h"
#include "text/pdf_filters.h"
#include "text/pdf_objects.h"

using namespace pdftest;

namespace {

// A plain LZW encoder as PDF writers have it: 9 to 12 bits, a clear code
// first and whenever the table fills, an end code last.
std::string lzw_encode(const std::string& in, bool early) {
    std::string out;
    uint32_t buf = 0;
    int have = 0, bits = 9, next = 258;
    auto put = [&](int code) {
        buf = buf << bits | static_cast<uint32_t>(code);
        have += bits;
        while (have >= 8) {
            out += static_cast<char>(buf >> (have - 8));
            have -= 8;
        }
    };
    std::map<std::string, int> table;
    auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i) table[std::string(1, static_cast<char>(i))] = i;
        bits = 9;
        next = 258;
    };
    reset();
    put(256);
    std::string w;
    for (char c : in) {
        if (table.count(w + c)) {
            w += c;
            continue;
        }
        put(table[w]);
        table[w + c] = next++;
        if (next + (early ? 1 : 0) > (1 << bits) && bits < 12) ++bits;
        if (next == 4094) {
            put(256);
            reset();
        }
        w = c;
    }
    if (!w.empty()) put(table[w]);
    put(257);
    if (have) out += static_cast<char>(buf << (8 - have));
    return out;
}

TEST(PdfFilters, Decoders) {
    struct Case { std::string name, in, out; bool ok; };
    for (const Case& c : {
             Case{"ASCII85Decode", "<~6<#'\\7PQ#?1*BP.+=KclCi\"#=+B3(u78s~>", "BT /F1 12 Tf (Hello) Tj ET", true},
             Case{"ASCII85Decode", "z@:B~>", std::string(4, '\0') + "ab", true},  // z: four zero bytes
             Case{"ASCII85Decode", "@:\n B~>tail ignored", "ab", true},
             Case{"ASCII85Decode", "s8W-\"~>", "", false},   // 85^5 overflow
             Case{"ASCII85Decode", "@:B{~>", "", false},     // outside the alphabet
             Case{"ASCIIHexDecode", "48 65\n6C6c6F>", "Hello", true},
             Case{"ASCIIHexDecode", "414>", "A@", true},     // an odd digit is padded with 0
             Case{"ASCIIHexDecode", "41G2>", "A", false},
             Case{"RunLengthDecode", std::string("\x02" "abc" "\xFD" "x" "\x80" "zz", 9), "abcxxxx", true},
             Case{"RunLengthDecode", std::string("\x05" "ab", 3), "ab", true},  // a literal cut short
             Case{"RunLengthDecode", std::string("\xFE", 1), "", false},
             // The example of the LZW description in the PDF reference.
             Case{"LZWDecode", std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9), "-----A---B", true},
         }) {
        std::string out;
        bool ok = false;
        if (c.name == "ASCII85Decode") ok = ascii85_decode(c.in, out, 1000);
        if (c.name == "ASCIIHexDecode") ok = asciihex_decode(c.in, out, 1000);
        if (c.name == "RunLengthDecode") ok = runlength_decode(c.in, out, 1000);
        if (c.name == "LZWDecode") ok = lzw_decode(c.in, out, true, 1000);
        EXPECT_EQ(ok, c.ok) << c.name << " " << c.in;
        EXPECT_EQ(out, c.out) << c.name << " " << c.in;
    }
}

TEST(PdfFilters, LzwRoundTripsThroughEveryCodeWidthAndReset) {
    std::mt19937 rng(7);
    std::string text;
    // Repetitive enough to build long strings, varied enough to fill the
    // table twice over.
    for (int i = 0; i < 60000; ++i) text += static_cast<char>('a' + rng() % (i % 3000 < 1500 ? 4 : 26));
    for (bool early : {true, false}) {
        std::string out;
        EXPECT_TRUE(lzw_decode(lzw_encode(text, early), out, early, text.size() * 2)) << early;
        EXPECT_EQ(out, text) << early;
        // Bounded: the output stops at the limit.
        out.clear();
        lzw_decode(lzw_encode(text, early), out, early, 1000);
        EXPECT_EQ(out, text.substr(0, 1000));
    }
    // A code beyond the next entry is bad data.
    std::string out;
    EXPECT_FALSE(lzw_decode(std::string("\x80\x20\x3F\xFF", 4), out, true, 100));
}

TEST(PdfFilters, Predictors) {
    // Two rows of three bytes, "abc" and "abd": PNG Sub then Up, and TIFF.
    PdfFilter png{"FlateDecode", 12, 1, 8, 3};
    std::string data = std::string("\x01" "a\x01\x01" "\x02" "\0\0\x01", 8);
    EXPECT_TRUE(unpredict(data, png));
    EXPECT_EQ(data, "abcabd");
    data = std::string("\x04" "a\x01\x01" "\x03" "\0\0\0", 8);  // Paeth, then Average
    EXPECT_TRUE(unpredict(data, png));
    EXPECT_EQ(data, "abc0IV");
    PdfFilter tiff{"LZWDecode", 2, 1, 8, 3};
    data = "a\x01\x01" "a\x01\x01";
    EXPECT_TRUE(unpredict(data, tiff));
    EXPECT_EQ(data, "abcabc");
    data = std::string("\x07" "abc", 4);
    EXPECT_FALSE(unpredict(data, png));  // no such row type
    PdfFilter wide{"FlateDecode", 12, 1, 8, 1 << 30};
    EXPECT_FALSE(unpredict(data, wide));
}

TEST(PdfFilters, ChainsAndParameters) {
    std::vector<PdfFilter> f = pdf_filters("<</Length 9/Filter [/A85 /FlateDecode]/DecodeParms [null <</Predictor 12/Columns 4>>]>>");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].name, "ASCII85Decode");
    EXPECT_EQ(f[0].predictor, 1);
    EXPECT_EQ(f[1].name, "FlateDecode");
    EXPECT_EQ(f[1].predictor, 12);
    EXPECT_EQ(f[1].columns, 4);
    f = pdf_filters("<</Filter/LZWDecode/DecodeParms<</EarlyChange 0>>/Length 3>>");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_FALSE(f[0].early_change);
    EXPECT_TRUE(pdf_filters("<</Length 3>>").empty());
}

// Whole documents: the content stream under each chain gives its text, an
// image filter gives none, and a chain's work is charged to the document.
TEST(PdfFilters, StreamsThroughChains) {
    const std::string content = "BT /F1 12 Tf (Filtered text) Tj ET";
    std::string hex;
    for (unsigned char c : zlib(content)) {
        const char* d = "0123456789ABCDEF";
        hex += d[c >> 4];
        hex += d[c & 15];
    }
    // PNG Up rows of four bytes: the first row as is, then differences.
    std::string rows;
    for (size_t r = 0; r < content.size(); r += 4) {
        rows += '\x02';
        for (size_t k = r; k < r + 4; ++k) {
            const char cur = k < content.size() ? content[k] : '\0';
            const char up = r >= 4 && k - 4 < content.size() ? content[k - 4] : '\0';
            rows += static_cast<char>(cur - up);
        }
    }
    struct Case { std::string data, dict; bool text; };
    for (const Case& c : {
             Case{hex + ">", "/Filter[/AHx/Fl]", true},
             Case{lzw_encode(content, true), "/Filter/LZWDecode", true},
             Case{lzw_encode(content, false), "/Filter[/LZW]/DecodeParms[<</EarlyChange 0>>]", true},
             Case{zlib(rows), "/Filter/FlateDecode/DecodeParms<</Predictor 12/Columns 4>>", true},
             Case{std::string("\x21") + content.substr(0, 34) + "\x80", "/Filter/RunLengthDecode", true},
             Case{zlib(content), "/Filter[/FlateDecode/DCTDecode]", false},
         }) {
        ExtractResult r = from_pdf(bytes(doc(page_obj(3, 4) + stream_obj(4, c.data, c.dict))));
        EXPECT_EQ(r.ok, c.text) << c.dict;
        EXPECT_EQ(r.text.find("Filtered text") != std::string::npos, c.text) << c.dict << "\n" << r.text;
    }

    // A small LZW stream that grows large is charged what it produced.
    const std::string big = lzw_encode(std::string(300000, 'x'), true);
    PdfDoc d;
    d.scan(bytes(stream_obj(1, big, "/Filter/LZWDecode")));
    std::string out;
    EXPECT_TRUE(d.stream(1, out));
    EXPECT_EQ(out.size(), 300000u);
    EXPECT_GE(d.work.spent, 300000u);
}

}  // namespace
