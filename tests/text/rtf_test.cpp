#include <gtest/gtest.h>

#include "common/testkit.h"
#include "text/rtf.h"

namespace {

TEST(Rtf, EscapesAndControlWords) {
    struct Case { std::string in, out; };
    for (const Case& c : {
             Case{"{\\rtf1 Hello\\par World}", "Hello\nWorld"},
             Case{"\\u27979?x", "测x"},
             Case{"\\u27979\\'3f\\'41", "测A"},          // one fallback escape is skipped
             Case{"\\u-4064?", "\xEF\x80\xA0"},          // negative: plus 65536 (U+F020)
             Case{"\\u55357?\\u56832?", "\xF0\x9F\x98\x80"},  // a surrogate pair joins
             Case{"\\u55357?x\\u56832?", "x"},           // lone surrogates append nothing
             Case{"\\uc2\\u27979\\'b2\\'e2x", "测x"},     // \uc2: two fallback characters
             Case{"\\'b2\\'e2", "测"},                   // a GBK pair split over two escapes
             Case{"\\'d5\r\n\\'fd\\'b9\n\\'e6", "正规"},     // ... and over source line breaks
             Case{"\\'d6\\'d0\\'ce\\'c4 end", "中文 end"},
             Case{"\\'41\\'zz", "A'zz"},                 // a pair without digits ends the run
             Case{"\\'4", "'4"},                         // too short for an escape: empty word
             Case{"a\\tab b\\line c\\row d\\cell e", "a\tb\nc\nd\ne"},
             Case{"\\b bold\\b0  plain", "bold plain"},  // one space after a parameter
             Case{"\\fs-24 x", "x"},
             Case{"\\ul under", "under"},                // \u without a digit is a word
             Case{"\\u-x", "-x"},
             Case{"a\\~b\\-c\\{d\\}\\\\", "a~b-c{d}\\"},
             Case{"\\ x", "x"},                          // empty word eats one space
             Case{"line1\r\nline2", "line1line2"},
             Case{"end\\", "end"},
             Case{"{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\stylesheet{Normal;}}text", "text"},
             Case{"{\\info{\\title T}}{\\*\\generator Riched20;}{\\*\\unknown{x}y}a{\\pict 89504e47}b", "ab"},
             Case{"{\\*\\fldinst HYPERLINK x}{\\fldrslt link}", "link"},
             Case{"a\\bin3 {}\\b", "ab"},                // \bin data is passed over
             // An English WordPad: \ansicpg1252, but the font says GBK.
             Case{"{\\fonttbl{\\f1\\fcharset134 x;}}\\f1\\'d5\\'fd", "正"},
         }) {
        ExtractResult r = from_rtf(c.in);
        EXPECT_EQ(r.text, c.out) << c.in;
        EXPECT_EQ(r.ok, !c.out.empty()) << c.in;
        EXPECT_TRUE(r.note.empty());
        EXPECT_EQ(r.length, 0u);
    }
}

TEST(Rtf, EmptyOutputIsNotOk) {
    ExtractResult r = from_rtf("{\\rtf1\\ansi{\\b}}");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.text.empty());
    EXPECT_TRUE(r.note.empty());
}

TEST(Rtf, LibreOfficeDocument) {
    std::vector<uint8_t> b = testkit::read_fixture("text/rtf_lo.rtf");
    ExtractResult r = from_rtf(std::string(b.begin(), b.end()));
    ASSERT_TRUE(r.ok);
    for (const char* want : {"第一章 数据结构课程说明\n", "Hello 世界\n", "姓名\t学号\n第二行\n", "A&B <x> 繁體：資料結構\n"})
        EXPECT_NE(r.text.find(want), std::string::npos) << want << "\n---\n" << r.text;
    EXPECT_EQ(r.text.find('?'), std::string::npos);  // fallbacks skipped
    // Font table, style sheet, generator and \info stay out of the text.
    EXPECT_EQ(r.text.rfind("第一章", 0), 0u) << r.text;
    for (const char* gone : {"Times New Roman", "Liberation", "Normal", "LibreOffice"})
        EXPECT_EQ(r.text.find(gone), std::string::npos) << gone;
}

// WordPad on Chinese Windows: GBK in \'hh escapes whose source lines break
// between the two bytes of a character, a font table naming 宋体 in GBK.
TEST(Rtf, WordPadDocumentWithLinesBrokenInsideCharacters) {
    std::vector<uint8_t> b = testkit::read_fixture("text/rtf_wordpad_gbk.rtf");
    ExtractResult r = from_rtf(std::string(b.begin(), b.end()));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text.rfind(
                  "第三章　词法分析：正规式与有限自动机，正规式到NFA的构造 Regular Expression 与确定化算法。\n"
                  "作业：教材习题3.1～3.5，下周三前提交。 Deadline见课程群公告。\n",
                  0),
              0u)
        << r.text;
    for (const char* gone : {"宋体", "Calibri", "Riched20", "Õý"}) EXPECT_EQ(r.text.find(gone), std::string::npos) << gone;
}

}  // namespace
