// Runs to lines, with lists of runs as a content stream would place them.
#include <gtest/gtest.h>

#include "text/pdf_layout.h"

namespace {

TextRun run(const std::string& text, double x, double end, double y, double size = 10, int dir = 0) {
    return {text, x, end, y, size, dir};
}

TEST(PdfLayout, Lines) {
    struct Case {
        const char* what;
        std::vector<TextRun> runs;
        std::string text;
    };
    const std::vector<Case> cases = {
        // LibreOffice: one line in two fonts, each piece placed where the last ended.
        {"mixed fonts", {run("页面置换算法：", 0, 70, 700), run("OPT", 70, 88, 700), run("、", 88, 98, 700),
                         run("FIFO", 98, 120, 700)}, "页面置换算法：OPT、FIFO\n"},
        {"kerning is no word gap", {run("PRA", 0, 20, 700), run("CTIC", 20.5, 45, 700), run("AL", 45.9, 58, 700)},
         "PRACTICAL\n"},
        {"word gap", {run("Belady", 0, 30, 700), run("异常", 32.5, 52, 700)}, "Belady 异常\n"},
        {"space glyphs", {run("Working ", 0, 40, 700), run(" Set", 45, 60, 700), run(" ", 60, 62, 700),
                          run(" x", 66, 70, 700)}, "Working Set x\n"},
        {"new baseline", {run("第一行", 0, 30, 700), run("第二行", 0, 30, 688)}, "第一行\n第二行\n"},
        {"blank line after a large drop", {run("a", 0, 5, 700), run("b", 0, 5, 660)}, "a\n\nb\n"},
        {"superscript", {run("x", 0, 5, 700), run("2", 5, 8, 703, 6), run("+1", 8, 18, 700)}, "x2+1\n"},
        {"subscript first on the line", {run("i", 0, 3, 697, 6), run("n", 3, 8, 700)}, "in\n"},
        {"drawn out of order", {run("Introduction", 100, 160, 700), run("14", 0, 10, 700), run("x", 170, 175, 700)},
         "14 Introduction x\n"},
        {"turned text", {run("up", 0, 10, 0, 10, 1), run("on", 0, 10, 0, 10, 0)}, "up\non\n"},
        {"hyphenated word", {run("improve-", 0, 40, 700), run("ments are", 0, 45, 688), run("well-", 0, 20, 676),
                             run("Known", 0, 20, 664)}, "improvements are\nwell-\nKnown\n"},
        {"blank runs open no line", {run(" ", 0, 5, 700), run("a", 0, 5, 600), run(" ", 5, 8, 600)}, "a\n"},
        {"nothing", {}, ""},
        {"painted twice", {run("关于", 0, 20, 700), run("关于", 0.5, 20.5, 700.5), run("2025", 25, 45, 700),
                           run("2025", 25.5, 45.5, 700)}, "关于 2025\n"},
        // Justified or letter-spaced Chinese: gaps up to a glyph are no
        // word gaps; Hangul keeps its word gaps, Latin beside Chinese too.
        {"justified Chinese", {run("开", 0, 10, 700), run("学", 14, 24, 700), run("日", 28, 38, 700),
                               run("期", 42, 52, 700)}, "开学日期\n"},
        {"Chinese gap wider than a glyph", {run("姓名", 0, 20, 700), run("学号", 35, 55, 700)}, "姓名 学号\n"},
        // wkhtmltopdf draws table cells glyph by glyph: the gap between
        // two cells is less than a glyph but wider than the line's usual one.
        {"cells drawn glyph by glyph", {run("周", 0, 10, 700), run("次", 10, 20, 700), run("内", 28, 38, 700),
                                        run("容", 38, 48, 700)}, "周次 内容\n"},
        {"justified glyph by glyph", {run("开", 0, 10, 700), run("学", 13, 23, 700), run("日", 26.2, 36.2, 700),
                                      run("期", 39, 49, 700), run("，", 52, 62, 700), run("课", 68, 78, 700)},
         "开学日期，课\n"},
        {"Hangul word gap", {run("한국", 0, 20, 700), run("어", 23, 33, 700)}, "한국 어\n"},
        {"Latin after Chinese", {run("日期", 0, 20, 700), run("2025", 23, 43, 700)}, "日期 2025\n"},
        // Vertical writing: along the column downward, columns right to left.
        {"vertical columns", {run("关于", 0, 20, 100, 10, 3), run("通知", 22, 42, 100, 10, 3),
                              run("考试", 0, 20, 86, 10, 3)}, "关于通知\n考试\n"},
        // TeX's accents: drawn over the next letter or the one before;
        // one standing apart stays as it is.
        {"accents over letters", {run("Sch", 0, 15, 700), run("¨", 16, 20, 700), run("opf", 15, 30, 700),
                                  run("Ol", 40, 48, 700), run("s", 48, 52, 700), run("ˇ", 48.5, 51.5, 702),
                                  run("ák", 52, 60, 700), run("P", 70, 75, 700), run("ı", 76, 78, 700),
                                  run("´", 75.5, 78.5, 700)}, "Schöpf Olšák Pí\n"},
        {"accent ending a piece", {run("Sch¨", 0, 20, 700), run("opf", 15, 30, 700)}, "Schöpf\n"},
        {"accent apart", {run("a", 0, 5, 700), run("¨", 8, 12, 700), run("x", 0, 5, 690)}, "a ¨\nx\n"},
        {"the same text further on", {run("ab", 0, 10, 700), run("ab", 10, 20, 700), run("ab", 2, 12, 712)},
         "abab\nab\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(lines_from_runs(c.runs), c.text) << c.what;
}

}  // namespace
