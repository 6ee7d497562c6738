// The recogniser on picture and PDF files, for bench/ocr/run.sh and the scan
// corpus check: prints the text of each file (as ocr_text gives it) to
// standard output. With --init it prints instead the milliseconds of the
// first call (loading the model from memory) and of a second on the same file.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/work.h"
#include "text/ocr.h"

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

double millis_of(const std::string& bytes) {
    const auto t0 = std::chrono::steady_clock::now();
    Work work;
    ocr_text(bytes, work);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (!ocr_available()) {
        std::fprintf(stderr, "%s\n", kNoOcrNote);
        return 2;
    }
    if (argc == 3 && std::strcmp(argv[1], "--init") == 0) {
        const std::string bytes = read_file(argv[2]);
        const double first = millis_of(bytes);
        const double second = millis_of(bytes);
        std::printf("first %.0f ms, second %.0f ms, model loading about %.0f ms\n", first, second, first - second);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        Work work;
        const ExtractResult r = ocr_text(read_file(argv[i]), work);
        std::fwrite(r.text.data(), 1, r.text.size(), stdout);
        if (!r.ok) std::fprintf(stderr, "%s: %s\n", argv[i], r.note.c_str());
    }
    return 0;
}
