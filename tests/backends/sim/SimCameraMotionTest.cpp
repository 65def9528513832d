#include "backends/sim/SimCameraMotion.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantri {
namespace {

constexpr float kDegrees = 3.14159265f / 180.0f;

// Turning on the spot in steps of more than a quarter turn: each keyframe's neighbours are more
// than half a turn apart, and the camera must still turn one way only.
TEST(SimKeyframePath, TurnsOneWayThroughKeyframesMoreThanAQuarterTurnApart) {
    for (const bool loop : {false, true}) {
        std::vector<SimKeyframe> keys;
        for (int i = 0; i <= 4; ++i) {
            keys.push_back({double(i), {0, 1.5f, 0}, {0, i * 100.0f * kDegrees, 0}});
        }
        const SimKeyframePath path(keys, loop);
        float before = path.poseAt(0.0).eulerAngles.y;
        for (double t = 0.05; t <= 4.0; t += 0.05) {
            const float heading = path.poseAt(t).eulerAngles.y;
            EXPECT_GE(heading, before - 1e-6f) << "at " << t << (loop ? " looping" : "");
            before = heading;
        }
        EXPECT_NEAR(path.poseAt(2.0).eulerAngles.y, 200.0f * kDegrees, 1e-5f);
    }
}

} // namespace
} // namespace vantri
