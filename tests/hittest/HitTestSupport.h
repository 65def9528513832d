// Shared by the hit-test tests: an AR view on a stepped driver whose frames are made by hand.
#pragma once

#include "platform/ar/ARSCNView.h"
#include "platform/runloop/ARSteppedDriver.h"
#include "platform/foundation/MainQueue.h"

#include "tests/platform/ar/ARTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantri::testing {

inline constexpr CGPoint kScreenCentre{187.5, 406.0};

class HitTestViewTest : public ::testing::Test {
protected:
    void SetUp() override { view.session()->setTrackingSource(source); }
    void TearDown() override {
        clock->advance(1.0e6);
        MainQueue::main().runUntilIdle();
    }

    // Runs the session and renders the frame, which becomes the current one.
    void show(ARFrameRef frame) {
        source->add(std::move(frame));
        if (!view.session()->isRunning()) {
            ARWorldTrackingConfiguration configuration;
            configuration.setPlaneDetection(ARPlaneDetection::horizontal);
            view.session()->runWithConfiguration(configuration, ARSessionRunOptionResetTracking);
        }
        driver.step();
    }

    static std::shared_ptr<const ARPointCloud> cloud(std::vector<SCNVector3> points) {
        return std::make_shared<ARPointCloud>(std::move(points), std::vector<std::uint64_t>{});
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100.0);
    ARSCNView view{CGRectMake(0, 0, 375, 812)};
    ARSteppedDriver driver{view, clock};
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
};

} // namespace vantri::testing
