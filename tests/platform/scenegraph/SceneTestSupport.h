// Shared by the scene graph tests: a manual clock driving the main queue (and with it every
// scene animation), and a scene stepped to chosen times.
#pragma once

#include "platform/foundation/MainQueue.h"
#include "platform/scenegraph/SCNScene.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantri::testing {

inline constexpr double kStart = 10.0;

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainQueue::main().setClock(clock);
        MainQueue::main().runUntilIdle();
    }
    // Blocks still waiting would reach into the next test; run them now, while this test's
    // fixture is alive.
    void TearDown() override {
        clock->advance(1.0e6);
        MainQueue::main().runUntilIdle();
    }

    // Moves the clock to `t`, steps the scene there and runs what fell due on the main queue.
    void stepTo(double t) {
        clock->setNow(t);
        scene->updateAtTime(t);
        MainQueue::main().runUntilIdle();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);
    std::shared_ptr<SCNScene> scene = SCNScene::scene();
};

// A node attached to the scene's root.
inline std::shared_ptr<SCNNode> attachedNode(SCNScene& scene) {
    auto node = SCNNode::node();
    scene.rootNode()->addChildNode(node);
    return node;
}

} // namespace vantri::testing
