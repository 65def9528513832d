// Shared by the simulated-world and replay tests: the built-in living room, and an AR view whose
// session runs on a given tracking source, stepped frame by frame on a manual clock.
#pragma once

#include "backends/sim/SimCameraMotion.h"
#include "backends/sim/SimTrackingSource.h"
#include "backends/sim/SimWorldFile.h"
#include "platform/ar/ARSCNView.h"
#include "platform/runloop/ARSteppedDriver.h"
#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace vantri::testing {

// Parsed once per test program; a broken resource fails every test that needs it.
inline const SimWorld& livingRoom() {
    static const SimWorldLoad load = loadSimWorld(defaultSimWorldPath());
    if (!load.world) {
        throw std::runtime_error("the living room does not load: " + load.error);
    }
    return *load.world;
}

inline SimPose lookingAt(const SCNVector3& position, const SCNVector3& target) {
    return {position, simLookAtAngles(position, target)};
}

// The view is the size of the world's screen, so the view's centre is the camera's.
struct ViewRig {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100.0);
    ARSCNView view{CGRectMake(0, 0, 375, 812)};
    ARSteppedDriver driver{view, clock};

    explicit ViewRig(std::shared_ptr<TrackingSource> source) {
        view.session()->setTrackingSource(std::move(source));
    }

    void run(ARSessionRunOptions options = ARSessionRunOptionResetTracking |
                                           ARSessionRunOptionRemoveExistingAnchors) {
        ARWorldTrackingConfiguration configuration;
        configuration.setPlaneDetection(ARPlaneDetection::horizontal);
        view.session()->runWithConfiguration(configuration, options);
    }
    ARFrameRef frame() const { return view.session()->currentFrame(); }
    CGPoint centre() const { return view.bounds().center(); }
};

} // namespace vantri::testing
