#include "text/ocr_model.h"

#ifdef QF_HAVE_OCR

// The file as it stands, in the read-only data of the object (ELF or PE),
// between two symbols; QF_OCR_MODEL is its path at build time.
__asm__(
#ifdef _WIN32
    ".section .rdata,\"dr\"\n"
#else
    ".section .rodata.qf_ocr_model,\"a\"\n"
#endif
    ".balign 16\n"
    ".globl qf_ocr_model_begin\n"
    "qf_ocr_model_begin:\n"
    ".incbin \"" QF_OCR_MODEL "\"\n"
    ".globl qf_ocr_model_end\n"
    "qf_ocr_model_end:\n"
    ".byte 0\n"
    ".text\n");

extern "C" const char qf_ocr_model_begin[];
extern "C" const char qf_ocr_model_end[];

std::string_view ocr_model() {
    return std::string_view(qf_ocr_model_begin, static_cast<size_t>(qf_ocr_model_end - qf_ocr_model_begin));
}

#else

std::string_view ocr_model() { return {}; }

#endif
