#include "platform/scenegraph/SCNMatrix4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantri {
namespace {

constexpr float kHalfPi = 1.5707963f;

void expectNear(const SCNVector3& a, const SCNVector3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(SCNMatrix4, ComposesInTheOrderWritten) {
    const SCNMatrix4 t = SCNMatrix4MakeTranslation(1, 2, 3);
    const SCNMatrix4 r = SCNMatrix4MakeRotation(kHalfPi, 0, 0, 1);
    // Column vectors: t * r turns first, then moves.
    expectNear((t * r).transformPoint({1, 0, 0}), {1, 3, 3});
    // The platform's Mult(a, b) applies a first.
    expectNear(SCNMatrix4Mult(r, t).transformPoint({1, 0, 0}), {1, 3, 3});
    EXPECT_EQ((t * r).translation(), (SCNVector3{1, 2, 3}));
    expectNear((t * r).transformVector({1, 0, 0}), {0, 1, 0});
}

TEST(SCNMatrix4, InverseUndoesAndSingularIsAbsent) {
    const SCNMatrix4 m = SCNMatrix4MakeTranslation(0.3f, -2, 5) *
                         SCNMatrix4MakeRotation(0.7f, 1, 2, 3) * SCNMatrix4MakeScale(2, 0.5f, 4);
    const auto inv = m.inverse();
    ASSERT_TRUE(inv.has_value());
    expectNear((*inv * m).transformPoint({1, 2, 3}), {1, 2, 3});
    EXPECT_FALSE(SCNMatrix4MakeScale(1, 0, 1).inverse().has_value());
    EXPECT_TRUE(SCNMatrix4Invert(SCNMatrix4MakeScale(1, 0, 1)).isIdentity());
}

TEST(SCNMatrix4, DecomposeRecoversPositionRotationAndScale) {
    const SCNQuaternion q = SCNQuaternionFromAxisAngle({0.2f, 1.0f, -0.4f, 1.1f});
    const SCNMatrix4 m = SCNMatrix4Compose({1, 2, 3}, q, {0.5f, 2.0f, 3.0f});
    const SCNDecomposedTransform d = SCNMatrix4Decompose(m);
    expectNear(d.position, {1, 2, 3});
    expectNear(d.scale, {0.5f, 2.0f, 3.0f});
    const SCNMatrix4 again = SCNMatrix4Compose(d.position, d.orientation, d.scale);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(again.m[i], m.m[i], 1e-5f) << i;
    }
    // A mirror shows as a negative x scale rather than a broken rotation.
    const SCNDecomposedTransform mirrored = SCNMatrix4Decompose(SCNMatrix4MakeScale(-1, 1, 1));
    expectNear(mirrored.scale, {-1, 1, 1});
}

TEST(SCNQuaternion, EulerAnglesApplyRollThenYawThenPitch) {
    const SCNVector3 euler{0.3f, -0.8f, 1.2f};
    const SCNQuaternion q = SCNQuaternionFromEulerAngles(euler);
    const SCNMatrix4 expected = SCNMatrix4MakeRotation(euler.x, 1, 0, 0) *
                                SCNMatrix4MakeRotation(euler.y, 0, 1, 0) *
                                SCNMatrix4MakeRotation(euler.z, 0, 0, 1);
    const SCNMatrix4 actual = SCNMatrix4MakeRotationFromQuaternion(q);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << i;
    }
    expectNear(SCNQuaternionToEulerAngles(q), euler);
}

TEST(SCNQuaternion, RoundTripsAndDegenerateInputs) {
    for (const SCNVector3 e : {SCNVector3{kHalfPi, 0, 0}, SCNVector3{0, kHalfPi, 0},
                               SCNVector3{0.1f, -kHalfPi, 0.2f}, SCNVector3{-2.5f, 1.0f, 3.0f}}) {
        // Angles may come back in another form; the rotation they make must be the same.
        const SCNQuaternion q = SCNQuaternionFromEulerAngles(e);
        const SCNQuaternion back = SCNQuaternionFromEulerAngles(SCNQuaternionToEulerAngles(q));
        expectNear(SCNQuaternionRotate(back, {1, 2, 3}), SCNQuaternionRotate(q, {1, 2, 3}), 1e-4f);
    }
    // A quarter turn about x lays the local y axis along +z and z along -y.
    const SCNQuaternion qx = SCNQuaternionFromEulerAngles({kHalfPi, 0, 0});
    expectNear(SCNQuaternionRotate(qx, {0, 1, 0}), {0, 0, 1});
    // A zero axis or a NaN angle is no rotation rather than NaNs.
    EXPECT_EQ(SCNQuaternionFromAxisAngle({0, 0, 0, 1.0f}), SCNQuaternionIdentity);
    EXPECT_EQ(SCNQuaternionFromAxisAngle({0, 1, 0, std::nanf("")}), SCNQuaternionIdentity);
    const SCNVector4 aa = SCNQuaternionToAxisAngle(SCNQuaternionFromAxisAngle({0, 2, 0, 0.5f}));
    EXPECT_NEAR(aa.y, 1.0f, 1e-6f);
    EXPECT_NEAR(aa.w, 0.5f, 1e-6f);
}

} // namespace
} // namespace vantri
