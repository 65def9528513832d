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
        float expected;
    };
    // Expected values worked out by hand from the camera's axes: tilted down, the screen
    // heading is atan2(cos h, sin p * sin h), and in between the two are blended half and half
    // after the Euler heading is moved by quarter turns to within an eighth turn of it.
    const Case cases[] = {
        {"level", 0.0f, 0.8f, 0.8f},
        {"tilted a little", -0.5f, -2.0f, -2.0f},
        {"just short of the blend", -1.02f, 0.8f, 0.8f},
        {"midway through the blend", -1.0995574f, 0.3f, 1.8552679f},
        {"midway, turned the other way", -1.0995574f, -2.9f, -1.3419401f},
        {"steep", -1.3f, 0.8f, 2.3522372f},
        {"tilted up steeply", 1.3f, 0.8f,
         std::atan2(std::cos(0.8f), std::sin(1.3f) * std::sin(0.8f))},
    };
    for (const auto& c : cases) {
        const ARCamera camera = cameraAt({0.3f, 1.2f, 0.4f}, {c.pitch, c.heading, 0});
        EXPECT_NEAR(cameraFacingYaw(camera), c.expected, 2e-4f) << c.what;
    }
}

} // namespace
} // namespace vantri
