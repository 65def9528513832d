// Shared by the scene graph tests: a manual clock driving the main queue (and with it every
// scene animation), and a scene stepped to chosen times.
#pragma once

#include "platform/foundation/MainQueue.h"
#include "platform/scenegraph/SCNScene.h"
#include "tests/support/ManualClockTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantri::testing {

inline constexpr double kStart = 10.0;

class SceneTest : public ManualClockTest {
protected:
    SceneTest() : ManualClockTest(kStart) {}

    // Moves the clock to `t`, steps the scene there and runs what fell due on the main queue.
    void stepTo(double t) {
        clock->setNow(t);
        scene->updateAtTime(t);
        MainQueue::main().runUntilIdle();
    }

    std::shared_ptr<SCNScene> scene = SCNScene::scene();
};

// A node attached to the scene's root.
inline std::shared_ptr<SCNNode> attachedNode(SCNScene& scene) {
    auto node = SCNNode::node();
    scene.rootNode()->addChildNode(node);
    return node;
}

} // namespace vantri::testing
