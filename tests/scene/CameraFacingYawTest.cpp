#include "scene/CameraFacingYaw.h"

#include "tests/platform/ar/ARTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vantri {
namespace {

using testing::cameraAt;

TEST(CameraFacingYaw, FollowsTheHeadingUprightAndTheScreenAxesWhenTiltedDown) {
    struct Case {
        const char* what;
        float pitch;
        float heading;
        float roll;
        double expected;
    };
    // The screen's heading, from the camera's axes: the upright screen's up axis reversed
    // against its right axis, atan2(-sin p * sin h, cos h). Looking straight down it is the
    // heading itself, so the blend joins the Euler heading without a jump. With the phone
    // turned a quarter (roll pi/2) the screen's axes turn with it: atan2(cos h, sin p * sin h).
    const auto upright = [](double p, double h) {
        return std::atan2(-std::sin(p) * std::sin(h), std::cos(h));
    };
    const auto turned = [](double p, double h) {
        return std::atan2(std::cos(h), std::sin(p) * std::sin(h));
    };
    const double midway = -1.0995574; // half way through the blend: r = 0.5
    const double halfPi = 1.5707963;
    const Case cases[] = {
        {"level", 0.0f, 0.8f, 0.0f, 0.8},
        {"tilted a little", -0.5f, -2.0f, 0.0f, -2.0},
        {"just short of the blend", -1.02f, 0.8f, 0.0f, 0.8},
        {"midway through the blend", -1.0995574f, 0.3f, 0.0f, 0.5 * upright(midway, 0.3) + 0.15},
        {"midway, turned the other way", -1.0995574f, -2.9f, 0.0f,
         0.5 * upright(midway, -2.9) - 1.45},
        // The Euler heading is a quarter turn from the screen's: it is moved up by one quarter
        // turn before the two are blended.
        {"midway, phone turned sideways", -1.0995574f, 0.3f, 1.5707964f,
         0.5 * turned(midway, 0.3) + 0.5 * (0.3 + halfPi)},
        {"steep", -1.3f, 0.8f, 0.0f, upright(-1.3, 0.8)},
        {"straight down", -1.5707963f, 0.8f, 0.0f, 0.8},
        {"straight down, turned round", -1.5707963f, -2.5f, 0.0f, -2.5},
        {"tilted up steeply", 1.3f, 0.8f, 0.0f, upright(1.3, 0.8)},
    };
    for (const auto& c : cases) {
        const ARCamera camera = cameraAt({0.3f, 1.2f, 0.4f}, {c.pitch, c.heading, c.roll});
        EXPECT_NEAR(cameraFacingYaw(camera), c.expected, 2e-4) << c.what;
    }
}

// Tilting the upright phone down through either end of the blend, a step of a tenth of a
// milliradian turns the heading by a small fraction of that at most (the blend sweeps about
// 0.04 rad over its 0.157 rad width): nothing labelled by it snaps round on the way.
TEST(CameraFacingYaw, TurnsSmoothlyThroughBothEndsOfTheBlend) {
    constexpr double kTwoPi = 6.283185307179586;
    constexpr float kStep = 1e-4f;
    // Where the blend starts and ends: 65 % and 75 % of a quarter turn.
    for (const float threshold : {1.0210176f, 1.1780972f}) {
        for (const float heading : {0.8f, -2.3f, 3.1f, -3.1f}) {
            SCOPED_TRACE(::testing::Message() << "tilt " << threshold << ", heading " << heading);
            double before = 0.0;
            double largest = 0.0;
            for (int i = -200; i <= 200; ++i) {
                const float pitch = -(threshold + static_cast<float>(i) * kStep);
                const double yaw = cameraFacingYaw(cameraAt({0, 1.4f, 0}, {pitch, heading, 0}));
                if (i > -200) {
                    const double turn = std::remainder(yaw - before, kTwoPi);
                    largest = std::max(largest, std::fabs(turn));
                }
                before = yaw;
            }
            EXPECT_LT(largest, 1e-3);
        }
    }
}

} // namespace
} // namespace vantri
