/*
 * Answers by exact match against fixed lists of extensions. The plain-text kinds, pictures and
 * office or e-book formats each have a list, and an indexable extension is one found in any of the
 * three.
 */
#include "core/file_kinds.h"

namespace {

// Compared with ==, so "TXT" or ".txt" is not found; callers pass the bare lower-case form.
const char* const known[] = {
    "txt", "md", "markdown", "csv", "log", "json", "xml", "html", "htm", "css", "js", "ts",
    "c", "h", "cpp", "hpp", "cc", "cs", "java", "py", "rb", "go", "rs", "sql", "ini", "cfg",
    "conf", "yml", "yaml", "tex", "bib", "r", "m", "sh", "bat", "ps1", "srt", "lrc", "org", "rst",
    "vue", "jsx", "tsx", "php", "kt", "swift",
};

}  // namespace

bool is_text_ext(const std::string& ext) {
    for (const char* k : known)
        if (ext == k) return true;
    return false;
}

bool is_picture_ext(const std::string& ext) { return ext == "jpg" || ext == "jpeg" || ext == "png"; }

bool is_indexable_ext(const std::string& ext) {
    static const char* const office[] = {"docx", "pptx", "xlsx", "epub", "pdf", "doc", "ppt", "xls",
                                         "rtf",  "odt",  "ods",  "odp",  "wps", "et",  "dps"};
    if (is_text_ext(ext) || is_picture_ext(ext)) return true;
    for (const char* k : office)
        if (ext == k) return true;
    return false;
}
