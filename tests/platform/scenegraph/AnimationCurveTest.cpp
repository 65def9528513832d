#include "platform/quartzcore/CAMediaTimingFunction.h"
#include "platform/scenegraph/CAKeyframeAnimation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantri {
namespace {

CAMediaTimingFunction named(CAMediaTimingFunctionName n) {
    return CAMediaTimingFunction::functionWithName(n);
}

TEST(CAMediaTimingFunction, CurvesKeepTheirEndsAndBendTheRightWay) {
    struct Case {
        CAMediaTimingFunctionName name;
        double atQuarter; // progress at a quarter of the time, from the curve's definition
    };
    // Reference values solve the cubic Bézier independently (x(t) = 0.25 by bisection).
    const Case cases[] = {
        {kCAMediaTimingFunctionLinear, 0.25},
        {kCAMediaTimingFunctionEaseIn, 0.0935},
        {kCAMediaTimingFunctionEaseOut, 0.3781},
        {kCAMediaTimingFunctionEaseInEaseOut, 0.1291},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.name));
        const CAMediaTimingFunction f = named(c.name);
        EXPECT_EQ(f.evaluate(0.0), 0.0);
        EXPECT_EQ(f.evaluate(1.0), 1.0);
        EXPECT_EQ(f.evaluate(-3.0), 0.0);
        EXPECT_EQ(f.evaluate(7.0), 1.0);
        EXPECT_NEAR(f.evaluate(0.25), c.atQuarter, 5e-4);
        double last = 0.0;
        for (int i = 1; i <= 100; ++i) {
            const double v = f.evaluate(i / 100.0);
            ASSERT_GE(v, last) << "not monotonic at " << i;
            last = v;
        }
    }
    EXPECT_NEAR(named(kCAMediaTimingFunctionEaseInEaseOut).evaluate(0.5), 0.5, 1e-6);
}

// The focus square's closing bounce: 0.17 -> x1.15 -> hold -> x0.97^2 -> 0.1649 over 0.7 s.
std::shared_ptr<CAKeyframeAnimation> bounce() {
    auto a = CAKeyframeAnimation::animationWithKeyPath("transform.scale.x");
    a->setValues({0.17, 0.1955, 0.1955, 0.15995301, 0.1649});
    a->setKeyTimes({0.0, 0.25, 0.5, 0.75, 1.0});
    a->setTimingFunctions(
        {named(kCAMediaTimingFunctionEaseOut), named(kCAMediaTimingFunctionLinear),
         named(kCAMediaTimingFunctionEaseOut), named(kCAMediaTimingFunctionEaseInEaseOut)});
    a->setDuration(0.7);
    return a;
}

TEST(CAKeyframeAnimation, HitsEachValueAtItsKeyTimeAndPacesEachInterval) {
    const auto a = bounce();
    const double keyTimes[] = {0.0, 0.25, 0.5, 0.75, 1.0};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(*a->valueAtFraction(keyTimes[i]), a->values()[i], 1e-9) << i;
    }
    // First interval eases out: past the linear midpoint halfway through it.
    const double linearMid = (0.17 + 0.1955) / 2;
    EXPECT_GT(*a->valueAtFraction(0.125), linearMid + 0.002);
    // Second interval holds the value.
    EXPECT_DOUBLE_EQ(*a->valueAtFraction(0.4), 0.1955);
    // Last interval eases in and out: exactly halfway at its middle.
    EXPECT_NEAR(*a->valueAtFraction(0.875), (0.15995301 + 0.1649) / 2, 1e-6);
}

TEST(CAKeyframeAnimation, KeyTimesThatDoNotFitAreSpreadEvenly) {
    auto a = CAKeyframeAnimation::animationWithKeyPath("opacity");
    a->setValues({0.0, 1.0, 0.0});
    for (const auto& keyTimes :
         {std::vector<double>{}, {0.0, 1.0}, {0.0, 0.8, 0.3}, {0.0, 0.5, 1.5}}) {
        a->setKeyTimes(keyTimes);
        EXPECT_DOUBLE_EQ(*a->valueAtFraction(0.5), 1.0);
        EXPECT_DOUBLE_EQ(*a->valueAtFraction(0.25), 0.5);
    }
    // Fewer timing functions than intervals: the rest are linear.
    a->setKeyTimes({0.0, 0.5, 1.0});
    a->setTimingFunctions({named(kCAMediaTimingFunctionEaseIn)});
    EXPECT_LT(*a->valueAtFraction(0.25), 0.5);
    EXPECT_DOUBLE_EQ(*a->valueAtFraction(0.75), 0.5);

    auto empty = CAKeyframeAnimation::animationWithKeyPath("opacity");
    EXPECT_FALSE(empty->valueAtFraction(0.5).has_value());
    EXPECT_EQ(empty->effectiveDuration(), 0.25);
}

} // namespace
} // namespace vantri
