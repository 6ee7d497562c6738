#include "text/image.h"

#include <cstring>

#include <stb_image.h>

#include "text/pdf_images.h"
#include "text/pdf_objects.h"

namespace {

uint32_t be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

bool is_jpeg(std::string_view b) { return b.size() >= 3 && b.compare(0, 3, "\xFF\xD8\xFF") == 0; }
bool is_png(std::string_view b) { return b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0; }

// The resolution a JPEG's JFIF header or a PNG's pHYs chunk states; both
// come before the image data, so the walk stops there.
void stated_dpi(std::string_view bytes, GrayImage& img) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    if (is_jpeg(bytes)) {
        for (size_t i = 2; i + 4 <= n && p[i] == 0xFF;) {
            const uint8_t marker = p[i + 1];
            const size_t len = be16(p + i + 2);
            if (marker == 0xDA || len < 2 || i + 2 + len > n) return;
            // APP0 "JFIF\0", version (2), units, x density, y density.
            if (marker == 0xE0 && len >= 14 && std::memcmp(p + i + 4, "JFIF\0", 5) == 0) {
                const int units = p[i + 11];
                const double per_inch = units == 1 ? 1 : units == 2 ? 2.54 : 0;
                img.dpi_x = be16(p + i + 12) * per_inch;
                img.dpi_y = be16(p + i + 14) * per_inch;
                return;
            }
            i += 2 + len;
        }
    } else if (is_png(bytes)) {
        for (size_t i = 8; i + 12 <= n;) {
            const uint64_t len = be32(p + i);
            if (std::memcmp(p + i + 4, "IDAT", 4) == 0 || len > n - i - 12) return;
            // pHYs: pixels per unit across, down, and the unit (1: metre).
            if (std::memcmp(p + i + 4, "pHYs", 4) == 0 && len == 9) {
                if (p[i + 16] == 1) {
                    img.dpi_x = be32(p + i + 8) * 0.0254;
                    img.dpi_y = be32(p + i + 12) * 0.0254;
                }
                return;
            }
            i += 12 + len;
        }
    }
}

// Whether every Huffman table segment (DHT) of a JPEG holds at most 256
// codes a table. Debian's stb_image 2.27 fills a 257-byte table from the
// counts unchecked and writes past it (fixed upstream in 2.28). Every FF C4
// is looked at, read as stb reads it: entropy-coded data escapes its FF
// bytes, so the pair starts nothing else.
bool jpeg_tables_sound(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    auto byte = [&](size_t i) -> uint32_t { return i < n ? p[i] : 0; };
    for (size_t at = bytes.find("\xFF\xC4"); at != std::string_view::npos; at = bytes.find("\xFF\xC4", at + 2)) {
        int64_t left = static_cast<int64_t>(byte(at + 2) << 8 | byte(at + 3)) - 2;
        for (size_t i = at + 4; left > 0 && i < n;) {
            uint32_t codes = 0;
            for (size_t k = 1; k <= 16; ++k) codes += byte(i + k);
            if (codes > 256) return false;
            left -= 17 + codes;
            i += 17 + codes;
        }
    }
    return true;
}

}  // namespace

bool decode_picture(std::string_view bytes, GrayImage& out, std::string& note, Work& work) {
    out = GrayImage{};
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        note = "图像文件过大";
        return false;
    }
    const auto* p = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int len = static_cast<int>(bytes.size());
    int w = 0, h = 0, comps = 0;
    if ((!is_png(bytes) && !jpeg_tables_sound(bytes)) || !stbi_info_from_memory(p, len, &w, &h, &comps)) {
        note = "图像无法解码";
        return false;
    }
    if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide ||
        static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kMaxImagePixels) {
        note = "图像尺寸无效或过大";
        return false;
    }
    // Decoding touches every pixel of every component once or twice.
    if (!work.charge(static_cast<uint64_t>(w) * h * (comps + 1))) return false;
    stbi_uc* gray = stbi_load_from_memory(p, len, &w, &h, &comps, 1);
    if (!gray) {
        note = "图像无法解码";
        return false;
    }
    out.width = w;
    out.height = h;
    out.pixels.assign(gray, gray + static_cast<size_t>(w) * h);
    stbi_image_free(gray);
    stated_dpi(bytes, out);
    return true;
}

ScanImages scan_images(std::string_view bytes, Work& work) {
    ScanImages out;
    if (is_jpeg(bytes) || is_png(bytes)) {
        PageImage page;
        page.page = 1;
        if (decode_picture(bytes, page.image, page.note, work) || !page.note.empty())
            out.pages.push_back(std::move(page));
        return out;
    }
    if (bytes.substr(0, 1024).find("%PDF") != std::string_view::npos) {
        PdfSource src;
        src.bytes = reinterpret_cast<const uint8_t*>(bytes.data());
        src.size = bytes.size();
        return pdf_page_images(src, work);
    }
    out.note = "不是 PDF、JPEG 或 PNG 文件";
    return out;
}
