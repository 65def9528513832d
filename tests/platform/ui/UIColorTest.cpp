/*
 * Checks that hue, saturation and brightness turn into red, green and blue at points around the
 * colour wheel, including hues at the wheel's ends, out-of-range values and NaN, and that the
 * named primary colours match.
 */
#include "platform/ui/UIColor.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantri {
namespace {

TEST(UIColorTest, HueSaturationBrightnessGoRoundTheColourWheel) {
    struct Case {
        double h, s, b;
        UIColor expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Hue 1.0 gives red, the same as 0; saturation 0 gives a grey equal to the brightness; and
    // -0.2, 2.0, 1.5 or a NaN hue still come out as pure red.
    const Case cases[] = {
        {0.0, 1.0, 1.0, {1, 0, 0, 1}},
        {1.0 / 6, 1.0, 1.0, {1, 1, 0, 1}},
        {2.0 / 6, 1.0, 1.0, {0, 1, 0, 1}},
        {0.5, 1.0, 1.0, {0, 1, 1, 1}},
        {4.0 / 6, 1.0, 1.0, {0, 0, 1, 1}},
        {5.0 / 6, 1.0, 1.0, {1, 0, 1, 1}},
        {1.0, 1.0, 1.0, {1, 0, 0, 1}},
        {0.25, 0.0, 0.6, {0.6, 0.6, 0.6, 1}},
        {0.1333, 0.3, 1.0, {1, 0.93994, 0.7, 1}},
        {0.1333, 1.0, 0.5, {0.5, 0.3999, 0, 1}},
        {-0.2, 2.0, 1.5, {1, 0, 0, 1}},
        {nan, 1.0, 1.0, {1, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        const UIColor colour = UIColor::colorWithHueSaturationBrightnessAlpha(c.h, c.s, c.b, 1.0);
        EXPECT_NEAR(colour.red, c.expected.red, 1e-9) << c.h << ' ' << c.s << ' ' << c.b;
        EXPECT_NEAR(colour.green, c.expected.green, 1e-9) << c.h << ' ' << c.s << ' ' << c.b;
        EXPECT_NEAR(colour.blue, c.expected.blue, 1e-9) << c.h << ' ' << c.s << ' ' << c.b;
        EXPECT_EQ(colour.alpha, 1.0);
    }
    // Alpha is passed through unchanged.
    EXPECT_EQ(UIColor::colorWithHueSaturationBrightnessAlpha(0, 1, 1, 0.25).alpha, 0.25);
    EXPECT_EQ(UIColor::redColor(), (UIColor{1, 0, 0, 1}));
    EXPECT_EQ(UIColor::greenColor(), (UIColor{0, 1, 0, 1}));
    EXPECT_EQ(UIColor::blueColor(), (UIColor{0, 0, 1, 1}));
}

} // namespace
} // namespace vantri
