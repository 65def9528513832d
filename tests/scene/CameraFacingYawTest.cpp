#include "scene/CameraFacingYaw.h"

#include "tests/platform/ar/ARTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace vantri
