#include "text/deskew.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Darker than this is ink.
constexpr int kInk = 128;
// Ink pixels a profile is built from; a denser page is sampled on a grid,
// which keeps the search a few dozen million steps.
constexpr uint64_t kMaxPoints = 400000;
// The coarse search steps a quarter degree over ±kMaxSkew, the fine one a
// fortieth of a degree about the best coarse angle.
constexpr double kCoarseStep = 0.25;
constexpr double kFineStep = 0.025;
// A skew smaller than this is left alone: rotating costs sharpness.
constexpr double kNoSkew = 0.05;

struct Point {
    float x, y;
};

// How sharply the ink falls into rows when the lines are at `degrees`: the
// sum of squares of the profile across them, largest when each line of text
// falls into few rows and the gaps into none.
double profile_score(const std::vector<Point>& pts, double degrees, double step, double extent,
                     std::vector<uint32_t>& bins) {
    const double a = degrees * kPi / 180;
    const double c = std::cos(a), s = std::sin(a);
    bins.assign(static_cast<size_t>(2 * extent / step) + 2, 0);
    for (const Point& p : pts) {
        const double r = (p.y * c - p.x * s + extent) / step;
        const auto i = static_cast<size_t>(std::clamp(r, 0.0, static_cast<double>(bins.size() - 1)));
        ++bins[i];
    }
    double score = 0;
    for (uint32_t b : bins) score += static_cast<double>(b) * b;
    return score;
}

double best_angle(const std::vector<Point>& pts, double from, double to, double by, double step, double extent,
                  std::vector<uint32_t>& bins) {
    double best = 0, best_score = -1;
    for (int i = 0; from + i * by <= to + 1e-9; ++i) {
        const double a = from + i * by;
        const double score = profile_score(pts, a, step, extent, bins);
        if (score > best_score) {
            best_score = score;
            best = a;
        }
    }
    return best;
}

}  // namespace

double find_skew(const GrayImage& img) {
    if (img.width < 2 || img.height < 2) return 0;
    uint64_t ink = 0;
    for (uint8_t p : img.pixels) ink += p < kInk;
    if (ink == 0) return 0;
    // A grid of step g keeps about ink / g² points.
    int g = 1;
    while (ink / (static_cast<uint64_t>(g) * g) > kMaxPoints) ++g;
    std::vector<Point> pts;
    pts.reserve(static_cast<size_t>(std::min<uint64_t>(ink, kMaxPoints * 2)));
    const float cx = img.width / 2.0f, cy = img.height / 2.0f;
    for (int y = 0; y < img.height; y += g)
        for (int x = 0; x < img.width; x += g)
            if (img.at(x, y) < kInk) pts.push_back({x - cx, y - cy});
    const double extent = std::hypot(img.width, img.height) / 2 + 2;
    std::vector<uint32_t> bins;
    const double coarse = best_angle(pts, -kMaxSkew, kMaxSkew, kCoarseStep, g, extent, bins);
    return best_angle(pts, coarse - kCoarseStep, coarse + kCoarseStep, kFineStep, g, extent, bins);
}

GrayImage rotate(const GrayImage& img, double degrees) {
    GrayImage out = img;
    const double a = degrees * kPi / 180;
    const double c = std::cos(a), s = std::sin(a);
    const double cx = (img.width - 1) / 2.0, cy = (img.height - 1) / 2.0;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            // The source of (x, y): the inverse rotation about the centre.
            const double dx = x - cx, dy = y - cy;
            const double sx = c * dx + s * dy + cx, sy = -s * dx + c * dy + cy;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            auto px = [&](int u, int v) -> double {
                return u < 0 || v < 0 || u >= img.width || v >= img.height ? 255.0 : img.at(u, v);
            };
            const double top = px(x0, y0) * (1 - fx) + px(x0 + 1, y0) * fx;
            const double bottom = px(x0, y0 + 1) * (1 - fx) + px(x0 + 1, y0 + 1) * fx;
            out.pixels[static_cast<size_t>(y) * img.width + x] =
                static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
        }
    }
    return out;
}

GrayImage deskew(const GrayImage& img, double* angle) {
    const double skew = find_skew(img);
    if (angle) *angle = skew;
    return std::abs(skew) < kNoSkew ? img : rotate(img, -skew);
}
