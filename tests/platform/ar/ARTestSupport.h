// Shared by the AR seam's tests: a tracking source that plays frames made by hand, and helpers
// that make cameras and plane anchors.
#pragma once

#include "platform/ar/ARCamera.h"
#include "platform/ar/TrackingSource.h"

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace vantri::testing {

inline constexpr float kHalfPi = 1.57079632679f;

// A camera at `position` turned by (pitch, heading, roll).
inline ARCamera cameraAt(const SCNVector3& position, const SCNVector3& angles,
                         ARTrackingState state = ARTrackingState::normal,
                         ARTrackingStateReason reason = ARTrackingStateReason::none) {
    SCNMatrix4 m = ARCameraRotationFromEulerAngles(angles);
    m.at(0, 3) = position.x;
    m.at(1, 3) = position.y;
    m.at(2, 3) = position.z;
    return ARCamera(m, state, reason);
}

// Straight down from `height` above the origin.
inline ARCamera cameraLookingDown(float height) {
    return cameraAt({0, height, 0}, {-kHalfPi, 0, 0});
}

inline std::shared_ptr<const ARPlaneAnchor>
planeAnchor(ARAnchorIdentifier id, const SCNVector3& origin, const SCNVector3& center,
            const SCNVector3& extent, float yaw = 0.0f) {
    SCNMatrix4 m = SCNMatrix4MakeRotation(yaw, 0, 1, 0);
    m.at(0, 3) = origin.x;
    m.at(1, 3) = origin.y;
    m.at(2, 3) = origin.z;
    return std::make_shared<ARPlaneAnchor>(id, m, center, extent);
}

inline ARFrameRef frameAt(double t, const ARCamera& camera, std::vector<ARAnchorRef> anchors = {},
                          std::shared_ptr<const ARPointCloud> points = nullptr) {
    return std::make_shared<ARFrame>(t, camera, std::move(points), std::move(anchors));
}

// Hands out the frames it was given, one per call, whatever the time; records what it is told.
class ScriptedSource final : public TrackingSource {
public:
    std::deque<TrackingResult> script;
    int runs = 0;
    int pauses = 0;
    int framesAsked = 0;
    ARSessionRunOptions lastOptions = 0;

    void add(ARFrameRef frame) { script.push_back({std::move(frame), std::nullopt}); }

    void run(const ARWorldTrackingConfiguration&, ARSessionRunOptions options) override {
        ++runs;
        lastOptions = options;
    }
    void pause() override { ++pauses; }
    TrackingResult nextFrame(double) override {
        ++framesAsked;
        if (script.empty()) {
            return {};
        }
        TrackingResult r = script.front();
        script.pop_front();
        return r;
    }
};

} // namespace vantri::testing
