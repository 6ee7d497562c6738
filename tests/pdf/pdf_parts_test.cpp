// The pieces of the PDF reader: object scan, object streams, references,
// stream data, CMaps, string decoding and the content tokenizer.
#include <gtest/gtest.h>

#include "archive/zlibwrap.h"
#include "pdf_test_util.h"
#include "text/pdf_fonts.h"
#include "text/pdf_layout.h"
#include "text/pdf_objects.h"
#include "text/pdf_tokens.h"

using namespace pdftest;

namespace {

PdfDoc scanned(const std::string& s) {
    PdfDoc d;
    d.scan(bytes(s));
    return d;
}

TEST(PdfScan, FindsHeadersAndLetsTheLastDefinitionWin) {
    PdfDoc d = scanned("1 0 obj<<A>>endobj\n"
                       "2 0 obj\t(x)endobj\n"
                       "10\t0\tobj B endobj\n"   // tabs are header whitespace
                       " 5 obj (no generation) endobj\n"
                       "1 0 obj <<D>> endobj\n"
                       "3 0 obj tail");           // no endobj: runs to the end
    std::vector<int> nums;
    for (const ObjRange& r : d.objs) nums.push_back(r.num);
    EXPECT_EQ(nums, (std::vector<int>{1, 2, 10, 1, 3}));
    EXPECT_EQ(d.body(1), " <<D>> ");
    EXPECT_EQ(d.body(2), "\t(x)");
    EXPECT_EQ(d.body(10), " B ");
    EXPECT_EQ(d.body(3), " tail");
    EXPECT_EQ(d.body(5), "");
    EXPECT_EQ(d.index.at(1), 3u);

    // A stream object's body ends at its "stream" keyword: what its data
    // holds is never read as its dictionary.
    PdfDoc s = scanned(stream_obj(6, "/Type/Page", "/Subtype/Image"));
    EXPECT_EQ(s.body(6), "\n<</Subtype/Image/Length 10>>\n");
    std::string data;
    EXPECT_TRUE(s.stream(6, data));
    EXPECT_EQ(data, "/Type/Page");
}

TEST(PdfScan, UnpacksObjectStreamsAheadOfTopLevelObjects) {
    const std::string objs = "4 0 5 6 <<X>> <<Y>>";
    PdfDoc d = scanned(obj(4, "<<Top>>") +
                       stream_obj(7, zlib(objs), "/Type/ObjStm/N 2/First 8/Filter/FlateDecode"));
    EXPECT_EQ(d.body(4), "<<X>> ");
    EXPECT_EQ(d.body(5), "<<Y>>");

    // A digit run that reaches the end of the header is not an integer, so
    // the first object runs to the end of the stream.
    PdfDoc short_header = scanned(stream_obj(7, "4 0 5 6<<X>><<Y>>", "/Type/ObjStm/N 2/First 7"));
    EXPECT_EQ(short_header.body(4), "<<X>><<Y>>");
    EXPECT_EQ(short_header.packed.count(5), 0u);

    // /N or /First missing or not positive: not unpacked.
    PdfDoc no_count = scanned(stream_obj(7, objs, "/Type/ObjStm/N 0/First 8"));
    EXPECT_TRUE(no_count.packed.empty());
}

TEST(PdfScan, DictRef) {
    struct Case { std::string dict, key; size_t from; int num; };
    for (const Case& c : {
             Case{"/Font 5 0 R", "/Font", 0, 5},
             Case{"/Font\n 12  0\r\nR", "/Font", 0, 12},
             Case{"/Font\t5 0 R", "/Font", 0, -1},          // TAB is not dictionary whitespace
             Case{"/Font<</F1 5 0 R>>", "/Font", 0, -1},    // a direct dictionary
             Case{"/FontFile 5 0 R", "/Font", 0, -1},
             Case{"/Font 5 0 obj", "/Font", 0, -1},
             Case{"/Font 5 0", "/Font", 0, -1},
             Case{"/A 1 0 R /A 2 0 R", "/A", 1, 2},
             Case{"/A 99999999999 0 R", "/A", 0, 2147483647},
         }) {
        EXPECT_EQ(dict_ref(c.dict, c.key, c.from), c.num) << c.dict;
    }
}

TEST(PdfScan, ExtractStreamBytes) {
    std::string deflated = zlib("raw deflate data");
    std::string raw_deflate = deflated.substr(2, deflated.size() - 6);  // no zlib header and trailer
    // Compressed data that ends in CR LF (its Adler-32 check is 2F DA 0D 0A).
    const std::string crlf_text = "beginbfchar <01> <6570> <02> <636E> endbfchar";
    const std::string crlf_end = zlib(crlf_text);
    ASSERT_EQ(crlf_end.substr(crlf_end.size() - 2), "\r\n");
    struct Case { std::string body; bool ok; std::string out; };
    for (const Case& c : {
             Case{"<<>>stream\r\nabc\r\nendstream", true, "abc"},
             Case{"stream\rabc\n\n\r\nendstream", true, "abc"},
             Case{"streamabcendstream", true, "abc"},
             Case{"stream\n" + zlib("BT (x) Tj ET") + "\nendstream", true, "BT (x) Tj ET"},
             Case{"stream\n" + raw_deflate + "\nendstream", true, "raw deflate data"},
             Case{"stream\n" + crlf_end + "\r\nendstream", true, crlf_text},
             Case{"stream\n\nendstream", true, ""},
             Case{"<<no stream>>", false, ""},
             Case{"endstream", false, ""},
         }) {
        std::string out;
        EXPECT_EQ(extract_stream_bytes(c.body, out), c.ok) << c.body;
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.body;
        }
    }
}

// Data that claims to be zlib but does not inflate within bounds is paid for
// as the most an attempt costs, once: listing the same bomb again costs
// only its size, and a few different ones spend the document's budget.
TEST(PdfScan, StreamWorkIsCountedEvenWhenInflateFails) {
    const std::string bad = std::string("\x78\x9c", 2) + std::string(1000, '\xff');
    std::string file;
    for (int n = 1; n <= 5; ++n) file += stream_obj(n, bad);
    file += stream_obj(6, zlib("BT (ok) Tj ET"));
    PdfDoc d = scanned(file);
    std::string out;
    EXPECT_FALSE(d.stream(1, out));
    const uint64_t after_one = d.work.spent;
    EXPECT_GE(after_one, kMaxInflate);
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(d.stream(1, out));
    EXPECT_LT(d.work.spent - after_one, 100u * 2000u);
    EXPECT_TRUE(d.stream(6, out));
    EXPECT_EQ(out, "BT (ok) Tj ET");
    for (int n = 2; n <= 5; ++n) d.stream(n, out);
    EXPECT_TRUE(d.over_budget());
    EXPECT_FALSE(d.stream(6, out));
}

uint32_t look(const CMap& m, uint32_t code) {
    uint32_t v = 0;
    return m.lookup(code, v) ? v : 0xFFFFFFFF;
}

TEST(PdfCMap, BfcharAndBfrange) {
    CMap m = parse_cmap("2 beginbfchar <01> <6570> <0002> <636E> <03> <00410042> <04> <41> endbfchar\n"
                        "1 beginbfchar <10> <0058> endbfchar\n"
                        "3 beginbfrange <20> <22> <0061> <10> <10> <0059> <30> <32> [<4E00> <1> <4E02> <4E03>] endbfrange\n"
                        "1 beginbfrange <0000> <10000> <0041> endbfrange");
    EXPECT_EQ(look(m, 1), 0x6570u);
    EXPECT_EQ(look(m, 2), 0x636Eu);
    EXPECT_EQ(look(m, 3), 0x41u);            // the first of two characters
    EXPECT_EQ(look(m, 4), 0xFFFFFFFFu);      // fewer than four digits: ignored
    EXPECT_EQ(look(m, 0x10), 0x59u);         // bfrange overrides bfchar
    EXPECT_EQ(look(m, 0x20), 0x61u);
    EXPECT_EQ(look(m, 0x22), 0x63u);
    EXPECT_EQ(look(m, 0x30), 0x4E00u);
    EXPECT_EQ(look(m, 0x31), 0xFFFFFFFFu);   // short element skipped, yet counted
    EXPECT_EQ(look(m, 0x32), 0x4E02u);
    EXPECT_EQ(look(m, 0x33), 0xFFFFFFFFu);   // past hi
    EXPECT_EQ(look(m, 0x0000), 0xFFFFFFFFu); // a range wider than 65536 codes is ignored
    EXPECT_EQ(cmap_width(m), 1);
    EXPECT_EQ(m.count(), 9u);
    EXPECT_EQ(decode_pdf_string("\x03\x01", &m, 1), "AB\xE6\x95\xB0");
}

TEST(PdfCMap, LaterRangesOverwriteCodeByCode) {
    CMap m = parse_cmap("beginbfrange <0000> <FFFF> <0000> <0100> <01FF> <4E00> <0150> <0150> <0041> endbfrange");
    EXPECT_EQ(look(m, 0x00FF), 0x00FFu);
    EXPECT_EQ(look(m, 0x0100), 0x4E00u);
    EXPECT_EQ(look(m, 0x014F), 0x4E4Fu);
    EXPECT_EQ(look(m, 0x0150), 0x41u);
    EXPECT_EQ(look(m, 0x0151), 0x4E51u);
    EXPECT_EQ(look(m, 0x0200), 0x0200u);
    EXPECT_EQ(m.count(), 0x10000u);
    EXPECT_EQ(cmap_width(m), 2);
    EXPECT_EQ(cmap_width(parse_cmap("beginbfchar <010000> <0041> endbfchar")), 3);
    EXPECT_EQ(cmap_width(parse_cmap("beginbfchar <01000000> <0041> endbfchar")), 4);
}

// Destinations are taken whole: ligatures keep every letter, surrogate
// pairs are one character, in bfchar and in bfrange arrays; a bfrange with a
// destination of several characters raises the last one.
TEST(PdfCMap, WholeDestinations) {
    CMap m = parse_cmap("beginbfchar <01> <D840DC00> <02> <D840> <03> <00660066> <04> <FB01> "
                        "<05> <0041D83DDE00> endbfchar\n"
                        "beginbfrange <10> <11> [<006600660069> <D83DDE01>] <20> <22> <00410061> endbfrange");
    EXPECT_EQ(look(m, 1), 0x20000u);
    struct Case { std::string codes, text; };
    for (const Case& c : {
             Case{"\x01\x02", "\xF0\xA0\x80\x80\xEF\xBF\xBD"},
             Case{"\x03", "ff"},
             Case{"\x04\x03", "fiff"},   // U+FB01 is spelt out for search
             Case{"\x05", "A\xF0\x9F\x98\x80"},
             Case{"\x10\x11", "ffi\xF0\x9F\x98\x81"},
             Case{"\x20\x22", "AaAc"},
         }) {
        EXPECT_EQ(decode_pdf_string(c.codes, &m, 1), c.text) << testing::PrintToString(c.codes);
    }
    // A destination is bounded: 32 units kept of a longer one.
    std::string dst(40 * 4, '0');
    for (size_t i = 0; i < dst.size(); i += 4) dst.replace(i, 4, "0041");
    m = parse_cmap("beginbfchar <01> <" + dst + "> endbfchar");
    EXPECT_EQ(decode_pdf_string("\x01", &m, 1), std::string(32, 'A'));
}

TEST(PdfStrings, Decode) {
    CMap low = parse_cmap("beginbfchar <41> <0058> endbfchar");   // codes up to 0xFF: width 1
    CMap two = parse_cmap("beginbfchar <0102> <6570> <0304> <636E> endbfchar");
    CMap zero = parse_cmap("beginbfchar <41> <0000> endbfchar");
    struct Case { std::string bytes; const CMap* cmap; int width; std::string out; };
    for (const Case& c : {
             Case{std::string("\xFE\xFF\x00" "A\x6D\x4B\x00", 7), nullptr, 2, "A测"},   // odd byte ignored
             Case{std::string("\xFE\xFF\x00\x00\x00" "B", 6), nullptr, 2, "B"},          // zero unit: nothing
             Case{std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), nullptr, 2, "😀"},
             Case{std::string("\xFE\xFF\xD8\x3D\x00" "A", 6), nullptr, 2, "\xEF\xBF\xBD" "A"},
             Case{"\x80\x81\xE9 ok", nullptr, 2, "€\xC2\x81é ok"},
             Case{std::string("\x00\x41\x00\x41", 4), &low, 1, "XX"},   // 2-byte candidate scores higher
             Case{"ABCD", &low, 1, "ABCD"},                             // 25 % hits: WinAnsi
             Case{"AAB", &low, 1, "XX?"},                               // 66 %
             Case{"\x01\x02\x03\x04", &two, 2, "数据"},
             Case{"\x01\x02\x03\x04", &two, 0, "数据"},                  // width 0 is 1; 2 divides and wins
             Case{"\x01\x02\x03", &two, 2, "数"},                       // the given width need not divide
             Case{"AA", &zero, 1, ""},
         }) {
        EXPECT_EQ(decode_pdf_string(c.bytes, c.cmap, c.width), c.out) << testing::PrintToString(c.bytes);
    }
}

std::string render(const std::vector<Tok>& toks) {
    std::string s;
    for (const Tok& t : toks) {
        if (!s.empty()) s += ' ';
        s += std::to_string(static_cast<int>(t.kind)) + ":" + t.text;
    }
    return s;
}

TEST(PdfTokens, Tokenize) {
    struct Case { std::string in, out; };
    for (const Case& c : {
             Case{"(A\\101B)", "0:AAB"},
             Case{"(a(b)c) (a\\)b)", "0:a(b)c 0:a)b"},
             Case{"(\\0053\\8x)", std::string("0:\x05" "3\0" "8x", 7)},
             Case{"(\\n\\r\\t\\b\\f\\q)", "0:\n\r\t\b\fq"},
             Case{"(line\\\nnext)", "0:line\nnext"},
             Case{"(unterminated", "0:unterminated"},
             Case{"<41 42 4><>", "1:AB@ 1:"},
             Case{"<< >> [ ] { }", "4:<< 4:>> 4:[ 4:] 4:{ 4:}"},
             Case{"/F1 12 Tf", "3:F1 2:12 4:Tf"},
             Case{"/A#20b/", "3:A#20b 3:"},
             Case{"1.2.3 -.5 +7 + - . -x", "2:1.2.3 2:-.5 2:+7 4:+ 4:- 4:. 4:-x"},
             Case{"% comment\rBT%x\nET", "4:BT 4:ET"},
             Case{") > x", "4: 4:x"},
             Case{"< x", "4:x"},
             Case{"Tj(a)TJ[(b)]", "4:Tj 0:a 4:TJ 4:[ 0:b 4:]"},
         }) {
        EXPECT_EQ(render(tokenize_content(c.in)), c.out) << c.in;
    }
    std::vector<Tok> t = tokenize_content("12 -3.5 1.2.3 -100");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_TRUE(t[0].is_int);
    EXPECT_EQ(t[0].num, 12);
    EXPECT_FALSE(t[1].is_int);
    EXPECT_EQ(t[1].num, -3.5);
    EXPECT_EQ(t[2].num, 1.2);
    EXPECT_EQ(t[3].num, -100);
}

}  // namespace
