#include "text/ocr.h"

#include <cstdint>

#include "text/extract.h"

bool needs_ocr(const std::string& ext, const ExtractResult& ordinary) {
    if (ext == "jpg" || ext == "jpeg" || ext == "png") return true;
    return ext == "pdf" && !ordinary.ok && ordinary.note.find("扫描版") != std::string::npos;
}

namespace {

uint32_t decode_at(std::string_view s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t cp = n == 0 ? c : c & (0x3F >> n);
    ++i;
    for (; n > 0 && i < s.size(); --n, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return cp;
}

// Han characters, kana, CJK punctuation and full-width forms: the scripts
// written without spaces between their characters.
bool is_cjk(uint32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

}  // namespace

std::string drop_cjk_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    uint32_t before = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            size_t j = i;
            while (j < text.size() && text[j] == ' ') ++j;
            size_t k = j;
            if (!(is_cjk(before) && j < text.size() && is_cjk(decode_at(text, k)))) out += ' ';
            i = j;
            before = ' ';
            continue;
        }
        const size_t at = i;
        before = decode_at(text, i);
        out.append(text.substr(at, i - at));
    }
    return out;
}

#ifndef QF_HAVE_OCR

bool ocr_available() { return false; }

ExtractResult ocr_text(std::string_view, Work& work, const OcrProgressFn&) {
    ExtractResult r;
    r.note = kNoOcrNote;
    r.work = work.spent;
    return r;
}

#else

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "text/deskew.h"
#include "text/image.h"
#include "text/ocr_model.h"

namespace {

// Work charged for each pixel before a page is recognised: the recogniser
// passes over every pixel several times (thresholding, finding the lines,
// the network's windows over each line), far more than decoding did.
constexpr uint64_t kOcrWorkPerPixel = 4;
// Work charged each time the recogniser asks whether to go on (once a word
// or line): what lets a stop, or a spent budget, end a page part-way.
constexpr uint64_t kOcrWorkPerCheck = 64;
// The longest one page may take: a legible A4 page at 300 dpi takes seconds,
// so a page still running after this is one the recogniser cannot read, and
// it must not hold the worker.
constexpr int kOcrPageMillis = 60000;
// The resolution assumed when a picture gives none or one no scan has
// (phones write 72): the recogniser sizes its expectations of text by it,
// and 300 dpi is what scanners default to.
constexpr int kDefaultDpi = 300;
constexpr double kMinDpi = 100, kMaxDpi = 2400;
// The recogniser follows lines tilted less than this by itself, and turning
// a page blurs its strokes: only a larger skew is straightened first.
constexpr double kOcrMinSkew = 0.5;

// One initialised engine per thread: loading the model costs far more than
// recognising a small page, and the engine is not shared between threads.
tesseract::TessBaseAPI* engine() {
    thread_local std::unique_ptr<tesseract::TessBaseAPI> api;
    thread_local bool failed = false;
    if (api || failed) return api.get();
    auto a = std::make_unique<tesseract::TessBaseAPI>();
    const std::string_view model = ocr_model();
    // Its messages would reach the console of a windowless program: off.
    const std::vector<std::string> names = {"debug_file"}, values = {"/dev/null"};
    if (a->Init(model.data(), static_cast<int>(model.size()), "chi_sim", tesseract::OEM_LSTM_ONLY, nullptr, 0,
                &names, &values, false, nullptr) != 0) {
        failed = true;
        return nullptr;
    }
    api = std::move(a);
    return api.get();
}

// Whether the automatic layout took a narrow strip beside or inside a block
// of lines for vertical text: the numbers of a list ("一、", "二、", ...)
// stacked one above the other, which are then read apart from their lines,
// at the end of the page.
bool list_marks_split(tesseract::TessBaseAPI& api, int width) {
    struct Box {
        int left, top, right, bottom;
        bool vertical;
    };
    std::vector<Box> blocks;
    std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
    if (!it) return false;
    do {
        Box b{};
        b.vertical = it->BlockType() == tesseract::PT_VERTICAL_TEXT;
        if (PTIsTextType(it->BlockType()) && it->BoundingBox(tesseract::RIL_BLOCK, &b.left, &b.top, &b.right, &b.bottom))
            blocks.push_back(b);
    } while (it->Next(tesseract::RIL_BLOCK));
    for (const Box& strip : blocks) {
        if (!strip.vertical || strip.right - strip.left >= width / 10) continue;
        for (const Box& b : blocks) {
            const int overlap = std::min(strip.bottom, b.bottom) - std::max(strip.top, b.top);
            if (!b.vertical && b.right > strip.right && 2 * overlap > strip.bottom - strip.top) return true;
        }
    }
    return false;
}

// Asked by the recogniser between words: true ends the page.
bool should_cancel(void* work, int) { return !static_cast<Work*>(work)->charge(kOcrWorkPerCheck); }

}  // namespace

bool ocr_available() { return !ocr_model().empty(); }

ExtractResult ocr_text(std::string_view bytes, Work& work, const OcrProgressFn& progress) {
    ExtractResult r;
    ScanImages scan = scan_images(bytes, work);
    std::vector<const PageImage*> readable;
    std::string unread;
    auto note_page = [&](int page, const std::string& why) {
        unread += "；第 " + std::to_string(page) + " 页" + why;
    };
    for (const PageImage& p : scan.pages) {
        if (p.image.pixels.empty())
            note_page(p.page, "：" + p.note);
        else
            readable.push_back(&p);
    }
    if (work.stopped()) {
        r.note = kExtractStopped;
        r.work = work.spent;
        return r;
    }
    if (readable.empty()) {
        r.note = scan.note.empty() ? std::string(kOcrNote) + unread : scan.note;
        r.work = work.spent;
        return r;
    }
    tesseract::TessBaseAPI* api = engine();
    if (!api) {
        r.note = "文字识别模型无法载入";
        r.work = work.spent;
        return r;
    }
    const int pages = static_cast<int>(readable.size());
    bool any_text = false;
    for (int n = 0; n < pages; ++n) {
        const PageImage& p = *readable[n];
        if (progress) progress(n + 1, pages);
        const uint64_t pixels = static_cast<uint64_t>(p.image.width) * p.image.height;
        if (!work.charge(pixels * kOcrWorkPerPixel)) {
            if (work.stopped()) break;
            note_page(p.page, "起未识别：超出文档的处理上限");
            break;
        }
        const double skew = find_skew(p.image);
        GrayImage turned;
        if (std::abs(skew) >= kOcrMinSkew) turned = rotate(p.image, -skew);
        const GrayImage& img = turned.pixels.empty() ? p.image : turned;
        const double dpi = p.image.dpi_y;
        auto set_page = [&] {
            api->SetImage(img.pixels.data(), img.width, img.height, 1, img.width);
            api->SetSourceResolution(dpi >= kMinDpi && dpi <= kMaxDpi ? static_cast<int>(std::lround(dpi)) : kDefaultDpi);
        };
        api->SetPageSegMode(tesseract::PSM_AUTO);
        set_page();
        if (list_marks_split(*api, img.width)) {
            // One column then: its lines are read whole, numbers and all.
            api->Clear();
            api->SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);
            set_page();
        }
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = should_cancel;
        monitor.cancel_this = &work;
        monitor.set_deadline_msecs(kOcrPageMillis);
        const bool read = api->Recognize(&monitor) == 0 && !monitor.deadline_exceeded() && work.ok();
        std::unique_ptr<char[]> text(read ? api->GetUTF8Text() : nullptr);
        api->Clear();
        if (work.stopped()) break;
        if (!read) {
            note_page(p.page, work.exhausted() ? "起未识别：超出文档的处理上限" : "识别超时，未读取");
            if (work.exhausted()) break;
            continue;
        }
        const std::string page = text ? drop_cjk_spaces(text.get()) : std::string();
        any_text = any_text || page.find_first_not_of(" \n") != std::string::npos;
        r.text += "----- 第 " + std::to_string(p.page) + " 页 -----\n" + page;
        if (r.text.back() != '\n') r.text += '\n';
    }
    r.work = work.spent;
    if (work.stopped()) {
        r.text.clear();
        r.note = kExtractStopped;
        return r;
    }
    collapse_blank(r.text);
    r.ok = any_text;
    r.note = kOcrNote + unread;
    return r;
}

#endif
