// Straightening a scanned page before recognition: the skew of its text
// lines, found from projection profiles, and the rotation that levels them.
// Pure functions over a bitmap.
#pragma once

#include "text/image.h"

// The angle of the text lines in degrees within ±kMaxSkew, positive when
// they descend to the right; 0 for a page with nothing dark on it.
constexpr double kMaxSkew = 5.0;
double find_skew(const GrayImage& img);

// The image turned clockwise by `degrees` about its centre, the same size,
// bilinear, the corners that come in from outside white.
GrayImage rotate(const GrayImage& img, double degrees);

// The image with its text lines levelled; `angle`, when given, gets the
// skew that was found.
GrayImage deskew(const GrayImage& img, double* angle = nullptr);
