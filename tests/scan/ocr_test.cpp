// Text recognition of scanned pages: fixtures rendered from a known text in
// a Hei and a Song face, read to within a character accuracy (the
// recogniser's output is not exact), and the stop and budget bounds counted
// by the work done. A build without the recogniser answers with its note.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "scan/scan_util.h"
#include "text/extract.h"
#include "text/ocr.h"

using namespace scantest;

namespace {

// Code points without whitespace, full-width ASCII forms folded to ASCII:
// the recogniser's choice of width for a colon is not an error a search sees.
std::u32string folded(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;
        if (cp != ' ' && cp != '\n' && cp != '\t' && cp != '\r' && cp != 0x3000) out += cp;
    }
    return out;
}

// 1 - edit distance / length of the reference, over folded characters.
double accuracy(std::string_view reference, std::string_view read) {
    const std::u32string a = folded(reference), b = folded(read);
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return 1.0 - static_cast<double>(row[b.size()]) / static_cast<double>(a.size());
}

// Without the recogniser every call gives its note and no text.
bool engine_or_note(const ExtractResult& r) {
    if (ocr_available()) return true;
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.note, kNoOcrNote);
    EXPECT_EQ(r.text, "");
    return false;
}

std::string separator(int page) { return "----- 第 " + std::to_string(page) + " 页 -----\n"; }

// What reading the page images costs before recognition, and their pixels.
std::pair<uint64_t, std::vector<uint64_t>> decoding_cost(const std::string& bytes) {
    Work work;
    const ScanImages s = scan_images(bytes, work);
    std::vector<uint64_t> pixels;
    for (const PageImage& p : s.pages) pixels.push_back(uint64_t(p.image.width) * p.image.height);
    return {work.spent, pixels};
}

void raise_flag(void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }

}  // namespace

TEST(Ocr, ReadsEachPageInOrderAfterItsSeparator) {
    const std::string reference = fixture_bytes("scan/text.txt");
    struct Case {
        const char* file;
        int pages;
    };
    // Hei at 100 dpi and Song at 150 dpi in one PDF; a picture turned 2.5°.
    for (const Case& c : {Case{"two_pages.pdf", 2}, Case{"rotated.png", 1}}) {
        SCOPED_TRACE(c.file);
        std::vector<std::pair<int, int>> calls;
        Work work;
        const ExtractResult r = ocr_text(fixture_bytes(std::string("scan/") + c.file), work,
                                         [&](int page, int pages) { calls.emplace_back(page, pages); });
        if (!engine_or_note(r)) continue;
        ASSERT_TRUE(r.ok) << r.note;
        EXPECT_EQ(r.note, kOcrNote);
        EXPECT_EQ(r.work, work.spent);
        std::vector<std::pair<int, int>> expected;
        for (int p = 1; p <= c.pages; ++p) expected.emplace_back(p, c.pages);
        EXPECT_EQ(calls, expected);
        ASSERT_EQ(r.text.rfind(separator(1), 0), 0u) << r.text;
        for (int p = 1; p <= c.pages; ++p) {
            const size_t from = r.text.find(separator(p));
            ASSERT_NE(from, std::string::npos) << r.text;
            const size_t to = std::min(r.text.find(separator(p + 1)), r.text.size());
            const std::string page = r.text.substr(from + separator(p).size(), to - from - separator(p).size());
            EXPECT_GE(accuracy(reference, page), 0.95) << page;
        }
    }
}

TEST(Ocr, StopEndsThePageBeingRecognised) {
    const std::string bytes = fixture_bytes("scan/two_pages.pdf");
    const auto [decoding, pixels] = decoding_cost(bytes);
    std::atomic<bool> stop{false};
    Work work(&stop);
    // Raised at the recogniser's first question on page 1, after its pixels
    // were charged: nothing of page 2 may be charged.
    work.pause_at = decoding + 4 * pixels[0] + 1;
    work.on_pause = raise_flag;
    work.pause_arg = &stop;
    int progress = 0;
    const ExtractResult r = ocr_text(bytes, work, [&](int, int) { ++progress; });
    if (!engine_or_note(r)) return;
    EXPECT_TRUE(stop.load());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.note, kExtractStopped);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(progress, 1);
    EXPECT_GT(work.after_stop, 0u);
    EXPECT_LE(work.after_stop, 256u);
    EXPECT_LT(work.spent, decoding + 4 * (pixels[0] + pixels[1]));
}

TEST(Ocr, BudgetLeavesThePagesItCannotPayUnread) {
    const std::string bytes = fixture_bytes("scan/two_pages.pdf");
    const auto [decoding, pixels] = decoding_cost(bytes);
    // Enough to decode both pages, not to recognise the first.
    Work work(nullptr, decoding + 4 * pixels[0] - 1);
    const ExtractResult r = ocr_text(bytes, work);
    if (!engine_or_note(r)) return;
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.note, std::string(kOcrNote) + "；第 1 页起未识别：超出文档的处理上限");
    EXPECT_EQ(work.spent, decoding + 4 * pixels[0]);
}

TEST(Ocr, DropsSpacesBetweenCjkCharactersAndShortensTheRest) {
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"数 据  结构", "数据结构"},
             {"第一周: 线性表 Week 1 周", "第一周: 线性表 Week 1 周"},
             {"（注） 见 表", "（注）见表"},
             {"数 \n据 ", "数 \n据 "},
             {"数据结构      4      王明", "数据结构 4 王明"},
             {"𠀀 字", "𠀀字"},
             {"", ""},
         })
        EXPECT_EQ(drop_cjk_spaces(in), out) << in;
}
