// The pictures of a scanned PDF: for each page whose content draws images
// and shows no text, the largest image it draws as a gray bitmap, with the
// resolution it has on the page. Reuses the reader's object and filter
// stages (pdf_objects, pdf_filters); the image codings are its own: raw
// samples at 1 to 16 bits (gray, RGB, CMYK, indexed, masks), CCITT fax
// (ccitt) and JPEG (stb_image). JBIG2 and JPEG 2000 are named as not read.
#pragma once

#include "core/work.h"
#include "text/image.h"

struct PdfSource;

// Pages are numbered in the order of the page tree; a page with text, or
// drawing no image, is left out. At most kMaxImagePages pages are decoded.
ScanImages pdf_page_images(const PdfSource& src, Work& work);
