#include "text/extract.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/zipreader.h"
#include "core/os.h"
#include "core/file_kinds.h"
#include "core/files.h"
#include "core/strings.h"
#include "sheet/cfb.h"
#include "core/work.h"
#include "text/csv.h"
#include "text/html.h"
#include "text/legacy.h"
#include "text/odf.h"
#include "text/ooxml.h"
#include "text/pdf.h"
#include "text/plaintext.h"
#include "text/rtf.h"
#include "text/text_common.h"

namespace {

bool is_control(unsigned char c) {
    return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F);
}

// Squeezes blank lines, cuts at `limit` without splitting a character and
// drops control bytes other than TAB, LF and CR.
void post_process(ExtractResult& r, uint64_t limit) {
    std::string& t = r.text;
    collapse_blank(t);
    if (limit < t.size()) {
        t.resize(utf8_char_start(t, static_cast<size_t>(limit)));
        r.cut = true;
    }
    size_t w = 0;
    for (char c : t)
        if (!is_control(static_cast<unsigned char>(c))) t[w++] = c;
    t.resize(w);
    r.length = t.size();
}

// Plain text gives at most `limit` bytes of UTF-8, and no encoding needs more
// than two bytes of file for one byte of that; four leave room for the line
// breaks and control bytes that post-processing drops.
constexpr uint64_t kTextBytesPerLimitByte = 4;

// At most `max` bytes from the start of the file (always an even count when
// cut); `cut` says whether the file goes on.
bool read_head(const std::wstring& path, uint64_t max, std::vector<uint8_t>& out, bool& cut) {
    os::File f;
    uint64_t size = 0;
    if (!f.open_read(path) || !f.size(size)) return false;
    cut = size > max;
    out.resize(static_cast<size_t>(cut ? max & ~uint64_t(1) : size));
    size_t done = 0;
    while (done < out.size()) {
        size_t got = 0;
        if (!f.read(out.data() + done, out.size() - done, got)) return false;
        if (got == 0) break;  // shrank meanwhile
        done += got;
    }
    out.resize(done);
    return true;
}

ExtractResult from_ooxml(std::vector<uint8_t>&& bytes, const std::string& ext, Work& work) {
    ExtractResult r;
    ZipReader zip;
    zip.set_work(&work);
    if (!zip.open(std::move(bytes))) {
        r.note = "不是有效的 OOXML 文档（可能是旧版二进制格式）";
        return r;
    }
    if (ext == "docx") return from_docx(zip);
    if (ext == "pptx") return from_pptx(zip);
    return from_xlsx(zip);
}

bool is_legacy_ext(const std::string& ext) { return ext == "doc" || ext == "ppt" || ext == "xls"; }

// WPS Office saves its own names over the Office 97 formats (and, from
// newer versions, over OOXML): read them as the Office file they hold.
std::string office_ext_of_wps(const std::string& ext) {
    if (ext == "wps") return "doc";
    if (ext == "et") return "xls";
    if (ext == "dps") return "ppt";
    return ext;
}

bool is_odf_ext(const std::string& ext) { return ext == "odt" || ext == "ods" || ext == "odp"; }

// OpenDocument files and EPUB books are ZIP packages read through one walk.
ExtractResult from_package(std::vector<uint8_t>&& bytes, const std::string& ext, Work& work) {
    ExtractResult r;
    ZipReader zip;
    zip.set_work(&work);
    if (!zip.open(std::move(bytes))) {
        r.note = kDamagedNote;
        return r;
    }
    return ext == "epub" ? from_epub(zip, work) : from_odf(zip, work);
}

// Markup that other editors save under a .doc name: HTML or Word's XML.
bool looks_like_markup(std::string_view s) {
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\r' || s[0] == '\n')) s.remove_prefix(1);
    const std::string head = lower_ascii(std::string(s.substr(0, 14)));
    return head.rfind("<html", 0) == 0 || head.rfind("<!doctype html", 0) == 0 || head.rfind("<?xml", 0) == 0;
}

// Word, PowerPoint and Excel files of either generation go to the reader
// their bytes call for: renamed files and "Save as .doc" from other editors
// are common.
ExtractResult from_office(std::vector<uint8_t>&& bytes, const std::string& ext, Work& work) {
    if (cfb::has_signature(bytes)) return from_compound(bytes, &work);
    if (!is_legacy_ext(ext)) return from_ooxml(std::move(bytes), ext, work);
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ExtractResult r;
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K') {
        r = from_ooxml(std::move(bytes), ext + "x", work);
    } else if (view.substr(0, 5) == "{\\rtf") {
        r = from_rtf(view, &work);
    } else if (looks_like_markup(view)) {
        r.text = decode_plain_text(view);
        r.ok = !r.text.empty();
    } else {
        r.note = kDamagedNote;
    }
    return r;
}

}  // namespace

ExtractResult extract_text(const std::wstring& path, const std::string& ext, uint64_t limit,
                           const std::atomic<bool>* cancel) {
    Work work(cancel, kExtractWork);
    return extract_text(path, ext, limit, work);
}

ExtractResult extract_text(const std::wstring& path, const std::string& ext_in, uint64_t limit, Work& work) {
    ExtractResult r;
    const std::string ext = lower_ascii(ext_in);
    // A type that is not read is refused by its name, before a byte is read.
    if (!is_indexable_ext(ext)) {
        r.note = kUnsupportedNote + ext;
        return r;
    }
    if (is_picture_ext(ext)) {
        r.note = kPictureNote;
        return r;
    }
    std::vector<uint8_t> bytes;
    bool cut = false;
    const uint64_t want = std::max<uint64_t>(limit, 1);
    const uint64_t head = std::min(kMaxReadFile, want < kMaxReadFile ? want * kTextBytesPerLimitByte : want);
    // A PDF is read by offset as its reader needs it, never whole.
    if (ext != "pdf" && (is_text_ext(ext) ? !read_head(path, head, bytes, cut) : !read_file_bin(path, bytes))) {
        r.note = "文件无法读取";
        return r;
    }
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    work.charge(bytes.size());
    if (ext == "pdf") {
        r = from_pdf_file(path, work);
    } else if (ext == "docx" || ext == "pptx" || ext == "xlsx" || is_legacy_ext(office_ext_of_wps(ext))) {
        r = from_office(std::move(bytes), office_ext_of_wps(ext), work);
    } else if (is_odf_ext(ext) || ext == "epub") {
        r = from_package(std::move(bytes), ext, work);
    } else if (ext == "rtf") {
        r = from_rtf(view, &work);
    } else if (ext == "html" || ext == "htm") {
        r = from_html(view, work);
    } else if (ext == "csv") {
        r = from_csv(view, cut, work);
    } else if (is_text_ext(ext)) {
        r.text = decode_plain_text(view, cut);
        r.ok = !r.text.empty();
        std::vector<uint8_t>().swap(bytes);  // the file's bytes are not held beside its text
    } else {
        r.note = kUnsupportedNote + ext;
    }
    if (work.stopped()) {
        r = ExtractResult();
        r.note = kExtractStopped;
        r.work = work.spent;
        return r;
    }
    if (r.ok) post_process(r, limit);
    if (work.exhausted()) r.note = kExtractCut;
    r.work = work.spent;
    return r;
}
