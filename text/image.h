// Page images for text recognition: the pictures of a scanned document as
// 8-bit gray bitmaps with their resolution. A PDF gives one bitmap for each
// page that draws images and no text (pdf_images), a .jpg or .png file is
// one page. scan_images is the one entry point the recognition stage calls;
// nothing else in the application reads images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/work.h"

// Pixels of one bitmap: an A4 page scanned at 600 dpi is 35 million, and a
// recogniser gains nothing from more, while the gray copy alone costs a
// byte a pixel (a rotation for deskewing another).
constexpr uint64_t kMaxImagePixels = 40000000;
// Pixels of one side: A0 at 600 dpi is under 28,000; a longer side is a
// strip no page is made of.
constexpr int kMaxImageSide = 30000;
// Pages of one document turned into bitmaps: recognising one takes seconds,
// so a 500-page scan is already most of an hour of a core.
constexpr int kMaxImagePages = 500;

// One gray bitmap, a byte a pixel (0 black, 255 white), rows top down.
struct GrayImage {
    int width = 0;
    int height = 0;
    // Pixels per inch across and down; 0 when the source does not say.
    double dpi_x = 0;
    double dpi_y = 0;
    std::vector<uint8_t> pixels;

    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// One page of a document: its bitmap, or empty with the reason it was not read.
struct PageImage {
    int page = 0;  // 1-based, in the document's page order
    GrayImage image;
    std::string note;
};

struct ScanImages {
    std::vector<PageImage> pages;
    std::string note;  // why the document gave no page at all
};

// The page images of a PDF, JPEG or PNG file (told by its first bytes),
// within `work`, whose stop ends the reading at the next image or row band.
ScanImages scan_images(std::string_view bytes, Work& work);

// A JPEG or PNG picture as gray. Its size is checked against the bounds
// before anything is decoded; false with the reason in `note`.
bool decode_picture(std::string_view bytes, GrayImage& out, std::string& note, Work& work);
