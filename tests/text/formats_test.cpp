// The formats students get, read from files the tools that write them made
// (tests/fixtures/formats/make.sh), against those tools' own text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/testkit.h"
#include "core/work.h"
#include "text/csv.h"
#include "text/extract.h"
#include "text/html.h"
#include "text/markup.h"

namespace {

// 1 << 20, that is 1,048,576, passed to extract_text as the limit for every fixture.
constexpr uint64_t kLimit = 1 << 20;

std::string fixture_text(const std::string& name) {
    const auto bytes = testkit::read_fixture("formats/" + name);
    return std::string(bytes.begin(), bytes.end());
}

ExtractResult extract(const std::string& name) {
    // The extension is whatever follows the last '.', so "notes.wps" gives "wps". With no '.',
    // npos + 1 wraps to 0 and the whole name is used.
    const std::string ext = name.substr(name.rfind('.') + 1);
    return extract_text(testkit::fixture("formats/" + name), ext, kLimit);
}

// Every word of the reference (runs between spaces, table rules left out)
// appears in the text, in the reference's order.
void expect_words_in_order(const std::string& text, const std::string& reference, const std::string& what) {
    // rfind at position 0 is a prefix test: a leading three-byte UTF-8 byte order mark is skipped
    // so that it does not stick to the first word.
    std::istringstream words(reference.substr(reference.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0));
    std::string word;
    size_t at = 0, count = 0;
    while (words >> word) {
        // Words made only of '-', '=', '+' and '|' are the reference's table rules, which the
        // extracted text need not contain.
        if (word.find_first_not_of("-=+|") == std::string::npos) continue;
        // Searching from the end of the previous match enforces the order while allowing any
        // separators or extra text between words.
        const size_t found = text.find(word, at);
        ASSERT_NE(found, std::string::npos) << what << ": \"" << word << "\" missing after byte " << at << "\n" << text;
        at = found + word.size();
        ++count;
    }
    // At least 21 matched words are required, so a reference that is empty or nearly all rules
    // cannot pass by matching nothing.
    EXPECT_GT(count, 20u) << what;
}

TEST(Formats, TextMatchesTheWritersOwnReading) {
    struct Case {
        const char* file;
        const char* reference;
    };
    // The three HTML pages share one reference, so a declared, an http-equiv and an undeclared
    // charset must all yield the same words; notes.wps is checked against notes.odt's reference.
    const Case cases[] = {
        {"html_utf8.html", "html_utf8.pandoc.txt"},
        {"html_gbk_http_equiv.html", "html_utf8.pandoc.txt"},
        {"html_gbk_undeclared.html", "html_utf8.pandoc.txt"},
        {"notes.epub", "notes.epub.pandoc.txt"},
        {"notes.odt", "notes.odt.lo.txt"},
        {"notes.wps", "notes.odt.lo.txt"},
    };
    for (const Case& c : cases) {
        const ExtractResult r = extract(c.file);
        ASSERT_TRUE(r.ok) << c.file << ": " << r.note;
        expect_words_in_order(r.text, fixture_text(c.reference), c.file);
        // Scripts and styles are not text; table cells stay on their row.
        EXPECT_EQ(r.text.find("脚本里的字"), std::string::npos) << c.file;
        EXPECT_EQ(r.text.find("font-family"), std::string::npos) << c.file;
        EXPECT_NE(r.text.find("连续时间信号\t习题 1.3"), std::string::npos) << c.file << "\n" << r.text;
    }
}

TEST(Formats, SpreadsheetsAndSlidesUnderOtherNames) {
    struct Case {
        const char* file;
        const char* phrase;
    };
    const Case cases[] = {
        {"cells.ods", "2025年9月1日 星期一"}, {"cells.ods", "81.3%"},
        {"cells.et", "2025年9月1日 星期一"},  {"cells.et", "(1,234.50)"},
        {"slides.odp", "第 12 页"},           {"slides.dps", "第 12 页"},
    };
    for (const Case& c : cases) {
        const ExtractResult r = extract(c.file);
        ASSERT_TRUE(r.ok) << c.file << ": " << r.note;
        // Each phrase is searched for as a substring; on failure only the first 2000 bytes of the
        // text are printed.
        EXPECT_NE(r.text.find(c.phrase), std::string::npos) << c.file << "\n" << r.text.substr(0, 2000);
    }
}

TEST(Formats, CsvInAnyEncodingWithQuotedFields) {
    for (const char* file : {"grades_gbk.csv", "grades_utf16.csv"}) {
        const ExtractResult r = extract(file);
        ASSERT_TRUE(r.ok) << file;
        // Both encodings must give identical bytes: every field ends in a tab and every row in
        // '\n', the quoted comma stays inside its field, and the doubled quote becomes one.
        EXPECT_EQ(r.text,
                  "学号\t姓名\t评语\t成绩\t\n"
                  "2023001\t张三\t认真,按时提交\t92\t\n"
                  "2023002\t李四\t他说\"再改一版\"\t85\t\n"
                  "2023003\t王五\t第一行 第二行\t78\t\n")
            << file;
    }
    Work work;
    // ';' acts as the separator here and "\r\n" ends a row like '\n'; the row ";;" holds three
    // empty fields, hence three tabs.
    EXPECT_EQ(csv_rows("a;b;\"c;d\"\r\n;;\n", work), "a\tb\tc;d\t\n\t\t\t\n");
    // An unclosed quote runs to the end of the input; with no line end, the row gets its tab but
    // no '\n'.
    EXPECT_EQ(csv_rows("\"unclosed, to the end", work), "unclosed, to the end\t");
}

TEST(Formats, HtmlCharsetsEntitiesAndSkippedElements) {
    struct Case {
        std::string page;
        const char* text;
    };
    // An unknown entity and an "&amp" without ';' stay literal; a comment adds nothing and <br>
    // adds a newline; a short table row still ends its last cell with a tab.
    const Case cases[] = {
        {"<meta charset=\"gbk\"><p>\xB8\xB5\xC0\xEF\xD2\xB6</p>", "傅里叶"},
        {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=big5\"><p>\xB3\xC5\xA8\xBD\xB8\xAD</p>",
         "傅里葉"},
        {"\xEF\xBB\xBF<meta charset=\"gbk\"><p>傅里叶</p>", "傅里叶"},  // the mark wins
        {"<p>A&nbsp;&amp;&nbsp;B &mdash; &#x4E2D;&#25991; &bogus; &amp</p>", "A & B — 中文 &bogus; &amp"},
        {"<style>p{}</style><SCRIPT>x<1</SCRIPT><p>正文<!-- 注释 --><br>下一行</p>", "正文\n下一行"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a\tb\t\nc\t"},
    };
    for (const Case& c : cases) {
        Work work;
        const ExtractResult r = from_html(c.page, work);
        std::string text = r.text;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        EXPECT_EQ(text, c.text) << c.page;
    }
}

// The walk charges what it reads and ends where the budget does.
TEST(Formats, MarkupWalkStopsWithItsBudget) {
    std::string page;
    // 10,000 paragraphs of 13 bytes each hold 60,000 bytes of text, far more than a budget of 1000
    // lets through.
    for (int i = 0; i < 10000; ++i) page += "<p>段落</p>";
    Work small(nullptr, 1000);
    std::string out;
    markup::append_text(page, markup::Kind::html, out, small, 1 << 20);
    EXPECT_TRUE(small.exhausted());
    EXPECT_LT(out.size(), 2000u);
    std::atomic<bool> stop{true};
    // The flag is set before the walk starts, so the walk must return without appending anything.
    Work stopped(&stop);
    out.clear();
    markup::append_text(page, markup::Kind::html, out, stopped, 1 << 20);
    EXPECT_TRUE(out.empty());
}

}  // namespace
