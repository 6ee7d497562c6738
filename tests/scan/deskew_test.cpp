// The skew of a page turned by ImageMagick, and of pages turned here both
// ways, found within 0.2°; a levelled page measures level.
#include <gtest/gtest.h>

#include <cmath>

#include "scan/scan_util.h"
#include "text/deskew.h"

using namespace scantest;

TEST(Deskew, FindsTheAngleImageMagickTurnedAPageBy) {
    const GrayImage turned = picture("scan/rotated.png");
    ASSERT_GT(turned.width, 0);
    EXPECT_NEAR(find_skew(turned), 2.5, 0.2);
    double angle = 0;
    const GrayImage level = deskew(turned, &angle);
    EXPECT_NEAR(angle, 2.5, 0.2);
    EXPECT_NEAR(find_skew(level), 0, 0.2);
}

TEST(Deskew, FindsAnglesBothWays) {
    const GrayImage page = picture("scan/page.png");
    for (double a : {-4.3, -1.2, 0.0, 0.6, 3.3}) EXPECT_NEAR(find_skew(rotate(page, a)), a, 0.2) << a;
}

TEST(Deskew, ABlankPageIsLeftAlone) {
    GrayImage blank;
    blank.width = 50;
    blank.height = 40;
    blank.pixels.assign(2000, 255);
    double angle = 1;
    EXPECT_EQ(deskew(blank, &angle).pixels, blank.pixels);
    EXPECT_EQ(angle, 0);
}
