#include "text/extract.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/zipreader.h"
#include "core/util.h"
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
    if (limit < t.size()) t.resize(utf8_char_start(t, static_cast<size_t>(limit)));
    size_t w = 0;
    for (char c : t)
        if (!is_control(static_cast<unsigned char>(c))) t[w++] = c;
    t.resize(w);
    r.length = t.size();
}

ExtractResult from_ooxml(std::vector<uint8_t>&& bytes, const std::string& ext) {
    ExtractResult r;
    ZipReader zip;
    if (!zip.open(std::move(bytes))) {
        r.note = "不是有效的 OOXML 文档（可能是旧版二进制格式）";
        return r;
    }
    if (ext == "docx") return from_docx(zip);
    if (ext == "pptx") return from_pptx(zip);
    return from_xlsx(zip);
}

}  // namespace

ExtractResult extract_text(const std::wstring& path, const std::string& ext_in, uint64_t limit) {
    ExtractResult r;
    std::vector<uint8_t> bytes;
    if (!read_file_bin(path, bytes)) {
        r.note = "文件无法读取";
        return r;
    }
    const std::string ext = lower_ascii(ext_in);
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (ext == "pdf") {
        r = from_pdf(std::move(bytes));
    } else if (ext == "docx" || ext == "pptx" || ext == "xlsx") {
        r = from_ooxml(std::move(bytes), ext);
    } else if (ext == "rtf") {
        r = from_rtf(view);
    } else if (is_text_ext(ext)) {
        r.text = decode_plain_text(view);
        r.ok = !r.text.empty();
    } else if (ext == "doc" || ext == "ppt" || ext == "xls") {
        r.note = "旧版二进制格式，请用 Office 另存为 docx/pptx/xlsx 后重新索引";
    } else {
        r.note = "暂不支持的格式：" + ext;
    }
    if (r.ok) post_process(r, limit);
    return r;
}
