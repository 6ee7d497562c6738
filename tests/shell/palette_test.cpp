// Readable colours: WCAG contrast as a pure function, and every text colour
// of the window against every background it is drawn on at 4.5:1 or more.
#include <gtest/gtest.h>

#include "shell/palette.h"

using palette::contrast;
using palette::rgb;

TEST(Contrast, MatchesTheGuidelineFormula) {
    EXPECT_NEAR(contrast(rgb(0, 0, 0), rgb(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(contrast(rgb(255, 255, 255), rgb(0, 0, 0)), 21.0, 1e-9);  // order does not matter
    EXPECT_NEAR(contrast(rgb(119, 119, 119), rgb(255, 255, 255)), 4.48, 0.01);
    EXPECT_NEAR(contrast(rgb(255, 0, 0), rgb(255, 255, 255)), 4.0, 0.01);
    EXPECT_NEAR(contrast(rgb(0, 0, 255), rgb(255, 255, 255)), 8.59, 0.01);  // blue weighs least
    EXPECT_NEAR(contrast(rgb(44, 122, 75), rgb(44, 122, 75)), 1.0, 1e-9);
    // The orange-on-orange badge this palette once drew.
    EXPECT_LT(contrast(rgb(255, 168, 64), rgb(255, 213, 144)), 1.4);
}

TEST(Palette, EveryTextReadsAgainstItsBackground) {
    std::vector<palette::TextPair> pairs = palette::text_pairs();
    ASSERT_FALSE(pairs.empty());
    for (const palette::TextPair& p : pairs) EXPECT_GE(contrast(p.fg, p.bg), 4.5) << p.what << " on " << std::hex << p.bg;
}
