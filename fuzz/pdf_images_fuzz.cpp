// The page images of any bytes, as the recognition stage will ask for them:
// a PDF's image-only pages (its images in every coding), or a JPEG or PNG
// file; then the skew of each small page found. The budget is smaller than
// a document's so that an image claiming millions of pixels is refused by
// the charge made before its decoding, as a spent budget is, and the
// fuzzer's time goes to the codings rather than to filling large bitmaps.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/work.h"
#include "text/deskew.h"
#include "text/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Work work(nullptr, 32u << 20);
    const ScanImages r = scan_images(std::string_view(reinterpret_cast<const char*>(data), size), work);
    for (const PageImage& p : r.pages)
        if (!p.image.pixels.empty() && p.image.pixels.size() <= 1000000) find_skew(p.image);
    return 0;
}
