#include "text/ocr.h"

#include "text/extract.h"

// Until the recogniser is linked in, no build reads scans.
bool ocr_available() { return false; }

bool needs_ocr(const std::string& ext, const ExtractResult& ordinary) {
    if (ext == "jpg" || ext == "jpeg" || ext == "png") return true;
    return ext == "pdf" && !ordinary.ok && ordinary.note.find("扫描版") != std::string::npos;
}

ExtractResult ocr_text(std::string_view, Work& work, const OcrProgressFn&) {
    ExtractResult r;
    r.note = kNoOcrNote;
    r.work = work.spent;
    return r;
}
