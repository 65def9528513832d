// Shared by the scene object tests: an AR view whose scene the objects hang in, a manual clock
// for their animations, and helpers that look through the root's children.
#pragma once

#include "platform/ar/ARSCNView.h"
#include "platform/foundation/MainQueue.h"
#include "scene/CylinderLine.h"

#include "tests/platform/ar/ARTestSupport.h"
#include "tests/support/ManualClockTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vantri::testing {

inline constexpr double kStartTime = 50.0;

class SceneObjectTest : public ManualClockTest {
protected:
    SceneObjectTest() : ManualClockTest(kStartTime) {}

    // Moves the clock to `t` (seconds after the start), steps the scene there and runs what
    // fell due on the main queue.
    void stepTo(double t) {
        clock->setNow(kStartTime + t);
        view->scene()->updateAtTime(kStartTime + t);
        MainQueue::main().runUntilIdle();
    }

    const std::shared_ptr<SCNNode>& root() const { return view->scene()->rootNode(); }
    std::size_t rootChildren() const { return root()->childNodes().size(); }

    template <typename Kind> int rootChildrenOfKind() const {
        int n = 0;
        for (const auto& child : root()->childNodes()) {
            n += dynamic_cast<Kind*>(child.get()) != nullptr;
        }
        return n;
    }
    // Plain nodes without geometry or children: the lines' look-at targets.
    int rootTargets() const {
        int n = 0;
        for (const auto& child : root()->childNodes()) {
            n += !child->geometry() && child->childNodes().empty() &&
                 !dynamic_cast<CylinderLine*>(child.get());
        }
        return n;
    }

    std::shared_ptr<ARSCNView> view = std::make_shared<ARSCNView>(CGRectMake(0, 0, 375, 812));
};

inline void expectNear(const SCNVector3& actual, const SCNVector3& expected, float tolerance,
                       const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

} // namespace vantri::testing
