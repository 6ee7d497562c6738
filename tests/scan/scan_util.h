// Fixtures of scanned pages and the comparisons the tests make on them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/testkit.h"
#include "core/work.h"
#include "text/image.h"

namespace scantest {

inline std::string fixture_bytes(const std::string& name) {
    const std::vector<uint8_t> b = testkit::read_fixture(name);
    return std::string(b.begin(), b.end());
}

// The one page image of a fixture, decoded within a fresh budget.
inline ScanImages scan(std::string_view bytes) {
    Work work;
    return scan_images(bytes, work);
}

inline GrayImage picture(const std::string& name) {
    GrayImage img;
    std::string note;
    Work work;
    decode_picture(fixture_bytes(name), img, note, work);
    return img;
}

// Mean absolute difference per pixel; 255 when the sizes differ.
inline double mean_difference(const GrayImage& a, const GrayImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 255;
    uint64_t sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
    return static_cast<double>(sum) / a.pixels.size();
}

}  // namespace scantest
