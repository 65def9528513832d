/*
 * Checks SCNVector3's component-wise arithmetic, dot and cross products, length, distance and
 * normalisation against values worked out by hand, including the zero and near-zero vectors.
 */
#include "platform/scenegraph/SCNVector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantri {
namespace {

TEST(SCNVector3, ArithmeticIsComponentWise) {
    const SCNVector3 a{1.0f, 2.0f, 3.0f};
    const SCNVector3 b{-4.0f, 0.5f, 2.0f};
    EXPECT_EQ(a + b, (SCNVector3{-3.0f, 2.5f, 5.0f}));
    EXPECT_EQ(a - b, (SCNVector3{5.0f, 1.5f, 1.0f}));
    EXPECT_EQ(a * 2.0f, (SCNVector3{2.0f, 4.0f, 6.0f}));
    EXPECT_EQ(0.5f * a, (SCNVector3{0.5f, 1.0f, 1.5f}));
    EXPECT_FLOAT_EQ(a.dot(b), -4.0f + 1.0f + 6.0f);
}

TEST(SCNVector3, CrossProductFollowsTheRightHandRule) {
    const SCNVector3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    EXPECT_EQ(x.cross(y), z);
    EXPECT_EQ(y.cross(z), x);
    EXPECT_EQ(z.cross(x), y);
    EXPECT_EQ(y.cross(x), (SCNVector3{0, 0, -1}));
    const SCNVector3 a{1.0f, 2.0f, 3.0f}, b{4.0f, 5.0f, 6.0f};
    // For a = (1,2,3) and b = (4,5,6) this is (-3, 6, -3); its dot with a is -3 + 12 - 9 = 0,
    // because a cross product is perpendicular to its inputs.
    EXPECT_EQ(a.cross(b), (SCNVector3{2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4}));
    EXPECT_EQ(a.cross(b).dot(a), 0.0f);
}

TEST(SCNVector3, LengthDistanceAndNormalisation) {
    const SCNVector3 v{3.0f, 4.0f, 12.0f};
    // 3-4-12 gives a whole length: 9 + 16 + 144 = 169, whose root is 13; the distance case is the
    // 3-4-5 triangle in the xy plane.
    EXPECT_FLOAT_EQ(v.length(), 13.0f);
    EXPECT_FLOAT_EQ((SCNVector3{1, 1, 1}).distance({4, 5, 1}), 5.0f);
    const SCNVector3 n = v.normalized();
    EXPECT_FLOAT_EQ(n.length(), 1.0f);
    EXPECT_FLOAT_EQ(n.x, 3.0f / 13.0f);
    // A zero vector has no direction and comes back unchanged, not as NaNs.
    EXPECT_EQ(SCNVector3Zero.normalized(), SCNVector3Zero);
    // A tiny but non-zero vector still normalises.
    EXPECT_FLOAT_EQ((SCNVector3{0, 1e-10f, 0}).normalized().y, 1.0f);
}

} // namespace
} // namespace vantri
