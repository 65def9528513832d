/*
 * Tests actions run on scene nodes against a manual clock. The fixture supplies a scene,
 * attachedNode adds a node under its root, and stepTo steps the scene at times counted from
 * kStart, so each expected value can be worked out from the durations. Cases cover sequences,
 * fades, timing modes, repeating, keyed and unkeyed runs, custom blocks, zero-duration actions,
 * detached nodes and blocks that change the tree mid-step.
 */
#include "platform/scenegraph/SCNAction.h"

#include "SceneTestSupport.h"

#include <cmath>

namespace vantri {
namespace {

using testing::attachedNode;
using testing::kStart;
using ActionTest = testing::SceneTest;

TEST_F(ActionTest, SequenceOfWaitAndFadesAtChosenTimes) {
    auto node = attachedNode(*scene);
    node->setOpacity(0.0);
    // The focus square's flash of its fill plane: wait, fade to 0.25, fade to 0.
    node->runAction(SCNAction::sequence({SCNAction::waitForDuration(0.525),
                                         SCNAction::fadeOpacityTo(0.25, 0.0875),
                                         SCNAction::fadeOpacityTo(0.0, 0.0875)}));
    struct Sample {
        double at;
        double opacity;
    };
    // Each fade lasts 0.0875 s. The first starts at 0.525, reaches 0.125 by 0.56875 and 0.25 at
    // 0.6125. The second is back to 0.125 by 0.65625 and to 0 at 0.7.
    const Sample samples[] = {
        {0.0, 0.0},     {0.3, 0.0},       {0.525, 0.0}, {0.56875, 0.125},
        {0.6125, 0.25}, {0.65625, 0.125}, {0.7, 0.0},
    };
    for (const Sample& s : samples) {
        stepTo(kStart + s.at);
        EXPECT_NEAR(node->opacity(), s.opacity, 1e-6) << "at " << s.at;
    }
    // A finished sequence leaves no action on the node.
    EXPECT_FALSE(node->hasActions());
}

TEST_F(ActionTest, AFrameThatJumpsPastSeveralStepsStillEndsEachOne) {
    auto node = attachedNode(*scene);
    node->setOpacity(0.3);
    node->runAction(SCNAction::sequence(
        {SCNAction::fadeInWithDuration(0.1), SCNAction::fadeOpacityTo(0.5, 0.2)}));
    // Past the fade-in and into the second fade: it must start from the fade-in's 1.0.
    stepTo(kStart + 0.2);
    // 0.1 s into the 0.2 s fade from 1.0 to 0.5 gives 0.75. Starting from the node's original 0.3
    // would have given 0.4.
    EXPECT_NEAR(node->opacity(), 0.75, 1e-6);
    stepTo(kStart + 5.0);
    EXPECT_EQ(node->opacity(), 0.5);
}

TEST_F(ActionTest, FadesEndExactlyAndStartFromTheCurrentOpacity) {
    auto node = attachedNode(*scene);
    node->setOpacity(0.0);
    node->runAction(SCNAction::fadeInWithDuration(0.5));
    stepTo(kStart + 0.25);
    EXPECT_NEAR(node->opacity(), 0.5, 1e-6);
    stepTo(kStart + 0.5);
    EXPECT_EQ(node->opacity(), 1.0); // exactly: the screen tests for fully shown
    // The fade-out starts at 1.0, where the fade-in left the node, so a quarter second into it
    // gives 0.5.
    node->runAction(SCNAction::fadeOutWithDuration(0.5));
    stepTo(kStart + 0.75);
    EXPECT_NEAR(node->opacity(), 0.5, 1e-6);
    stepTo(kStart + 1.0);
    EXPECT_EQ(node->opacity(), 0.0);
}

TEST_F(ActionTest, TimingModesPaceTheAction) {
    struct Case {
        SCNActionTimingMode mode;
        double atQuarter;
    };
    const Case cases[] = {
        {SCNActionTimingMode::linear, 0.25},
        {SCNActionTimingMode::easeIn, 0.0935},
        {SCNActionTimingMode::easeOut, 0.3781},
        {SCNActionTimingMode::easeInEaseOut, 0.1292},
    };
    for (const Case& c : cases) {
        auto node = attachedNode(*scene);
        node->setOpacity(0.0);
        auto fade = SCNAction::fadeInWithDuration(1.0);
        fade->setTimingMode(c.mode);
        node->runAction(fade);
        fade->setTimingMode(SCNActionTimingMode::linear); // a running copy is not affected
        // Times are taken from clock->now() because each case starts wherever the previous case
        // left the clock.
        stepTo(clock->now() + 0.25);
        EXPECT_NEAR(node->opacity(), c.atQuarter, 5e-4) << static_cast<int>(c.mode);
        stepTo(clock->now() + 0.75);
        // Whatever the pacing, the fade ends exactly at 1.0 after the full second.
        EXPECT_EQ(node->opacity(), 1.0);
    }
}

TEST_F(ActionTest, RepeatForeverPulsesUntilRemovedByKey) {
    auto node = attachedNode(*scene);
    auto down = SCNAction::fadeOpacityTo(0.4, 0.5);
    auto up = SCNAction::fadeOpacityTo(1.0, 0.5);
    // One cycle is 1 s: down to 0.4 in 0.5 s, then back up in 0.5 s.
    node->runAction(SCNAction::repeatActionForever(SCNAction::sequence({down, up})), "pulse");
    stepTo(kStart + 0.5);
    EXPECT_NEAR(node->opacity(), 0.4, 1e-6);
    stepTo(kStart + 1.0);
    EXPECT_NEAR(node->opacity(), 1.0, 1e-6);
    stepTo(kStart + 10.25); // many cycles later, a quarter into a fade down
    // 10.25 is ten whole cycles plus 0.25 s, half of a fade down: 1.0 + (0.4 - 1.0) / 2 = 0.7.
    EXPECT_NEAR(node->opacity(), 0.7, 1e-6);
    EXPECT_NE(node->actionForKey("pulse"), nullptr);

    node->removeActionForKey("pulse");
    EXPECT_EQ(node->actionForKey("pulse"), nullptr);
    // Once removed, the pulse no longer touches opacity, so the value set here stays.
    node->setOpacity(1.0);
    stepTo(kStart + 10.5);
    EXPECT_EQ(node->opacity(), 1.0);
    // Removing a missing key is allowed and changes nothing.
    node->removeActionForKey("pulse"); // nothing left to remove
}

TEST_F(ActionTest, KeyedRunReplacesUnkeyedRunsStack) {
    auto node = attachedNode(*scene);
    int a = 0, b = 0, c = 0;
    auto counter = [](int& n) {
        return SCNAction::customActionWithDuration(1.0, [&n](SCNNode&, double) { ++n; });
    };
    node->runAction(counter(a), "k");
    // a got one step when it was run, then was dropped. b steps when run and again at 0.5.
    node->runAction(counter(b), "k"); // replaces a
    // Unkeyed runs stack: both copies of c step when run and again at 0.5, four steps in all.
    node->runAction(counter(c));
    node->runAction(counter(c));
    stepTo(kStart + 0.5);
    EXPECT_EQ(a, 1); // only its first step, when it was run
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 4);
    node->removeAllActions();
    // No further steps follow removeAllActions.
    stepTo(kStart + 0.6);
    EXPECT_EQ(c, 4);
    EXPECT_FALSE(node->hasActions());
}

TEST_F(ActionTest, CustomActionSeesElapsedTimeAndEndsOnTheFullDuration) {
    auto node = attachedNode(*scene);
    std::vector<double> seen;
    node->runAction(SCNAction::customActionWithDuration(
        0.175, [&seen](SCNNode&, double elapsed) { seen.push_back(elapsed); }));
    stepTo(kStart + 0.125);
    stepTo(kStart + 0.25);
    stepTo(kStart + 0.5);
    // The block sees 0 when run and 0.125 at that step. At the step that passes the end it sees
    // exactly the duration, 0.175. It sees nothing at 0.5, since the action has ended.
    EXPECT_EQ(seen, (std::vector<double>{0.0, 0.125, 0.175}));
}

TEST_F(ActionTest, RotateToWithNoDurationTurnsAtOnceEvenBeforeAttaching) {
    auto label = SCNNode::node();
    // With no duration, the rotation happens inside runAction, with no scene step, and leaves
    // nothing running.
    label->runAction(SCNAction::rotateToX(0, 1.2, 0, 0));
    EXPECT_FLOAT_EQ(label->eulerAngles().y, 1.2f);
    EXPECT_FALSE(label->hasActions());

    auto turning = attachedNode(*scene);
    turning->runAction(SCNAction::rotateToX(0, 1.0, 0, 1.0));
    // Halfway through a one-second turn from 0 to 1.0 gives 0.5.
    stepTo(kStart + 0.5);
    EXPECT_NEAR(turning->eulerAngles().y, 0.5f, 1e-6f);
}

TEST_F(ActionTest, ActionsWaitWhileTheNodeIsOutOfTheScene) {
    auto node = SCNNode::node();
    node->setOpacity(0.0);
    node->runAction(SCNAction::fadeInWithDuration(1.0));
    stepTo(kStart + 0.5);
    // A detached node is not stepped, so opacity stays 0.
    EXPECT_EQ(node->opacity(), 0.0);
    scene->rootNode()->addChildNode(node);
    stepTo(kStart + 0.75);
    // 0.75 at 0.75 shows elapsed time counts from when the action was run, not from when the node
    // was attached.
    EXPECT_NEAR(node->opacity(), 0.75, 1e-6);
}

TEST_F(ActionTest, BlocksMayChangeActionsAndTheTreeWhileTheSceneSteps) {
    auto node = attachedNode(*scene);
    auto other = attachedNode(*scene);
    int after = 0;
    node->runAction(SCNAction::customActionWithDuration(1.0, [&](SCNNode& self, double elapsed) {
        // The block acts only at its first step after the run, when elapsed is above 0.
        if (elapsed > 0.0) {
            self.removeAllActions();
            self.runAction(
                SCNAction::customActionWithDuration(1.0, [&after](SCNNode&, double) { ++after; }));
            self.removeFromParentNode(); // the scene holds it while stepping
            other->removeFromParentNode();
        }
    }));
    stepTo(kStart + 0.5);
    // Both removals took effect during the step.
    EXPECT_EQ(node->parentNode(), nullptr);
    EXPECT_TRUE(scene->rootNode()->childNodes().empty());
    EXPECT_EQ(after, 1); // its first step, when run
    // The action run inside the block stays on the detached node after its one step, waiting.
    EXPECT_TRUE(node->hasActions());
}

TEST_F(ActionTest, RepeatingSomethingThatTakesNoTimeDoesNotHang) {
    auto node = attachedNode(*scene);
    int steps = 0;
    node->runAction(SCNAction::repeatActionForever(
        SCNAction::customActionWithDuration(0.0, [&steps](SCNNode&, double) { ++steps; })));
    // Each frame runs the zero-length action once and moves on rather than looping within the
    // frame.
    stepTo(kStart + 1.0);
    stepTo(kStart + 2.0);
    EXPECT_EQ(steps, 3); // once when run, once per frame
    EXPECT_TRUE(node->hasActions());
}

} // namespace
} // namespace vantri
