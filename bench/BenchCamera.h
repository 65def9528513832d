// The camera the hit-test and scene benchmarks measure from: a phone held over a desk, looking
// down and a little to the side, as while measuring.
#pragma once

#include "platform/ar/ARCamera.h"

namespace vantri::bench {

inline ARCamera deskCamera() {
    SCNMatrix4 pose = ARCameraRotationFromEulerAngles({-0.6f, 0.3f, 0.0f});
    pose.at(0, 3) = 0.1f;
    pose.at(1, 3) = 1.4f;
    pose.at(2, 3) = 0.9f;
    return ARCamera(pose, ARTrackingState::normal, ARTrackingStateReason::none);
}

} // namespace vantri::bench
