#include "platform/ar/ARSession.h"

#include "tests/platform/ar/ARTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantri {
namespace {

using testing::cameraLookingDown;
using testing::frameAt;
using testing::ScriptedSource;

struct RecordingObserver final : ARSessionObserver {
    std::vector<std::pair<ARTrackingState, ARTrackingStateReason>> states;
    std::vector<NSError> errors;
    void sessionDidFailWithError(ARSession&, const NSError& error) override {
        errors.push_back(error);
    }
    void sessionCameraDidChangeTrackingState(ARSession&, const ARCamera& camera) override {
        states.emplace_back(camera.trackingState(), camera.trackingStateReason());
    }
};

ARCamera cameraIn(ARTrackingState state, ARTrackingStateReason reason) {
    return ARCamera(SCNMatrix4{}, state, reason);
}

class ARSessionTest : public ::testing::Test {
protected:
    void SetUp() override { session.setDelegate(observer); }

    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    ARSession session{source};
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
    ARWorldTrackingConfiguration configuration;
};

TEST_F(ARSessionTest, PublishesFramesOnlyWhileRunning) {
    source->add(frameAt(1.0, cameraLookingDown(1)));
    source->add(frameAt(2.0, cameraLookingDown(1)));
    source->add(frameAt(3.0, cameraLookingDown(1)));
    EXPECT_EQ(session.update(0.5), nullptr);
    EXPECT_EQ(source->framesAsked, 0);
    EXPECT_EQ(session.currentFrame(), nullptr);

    session.runWithConfiguration(configuration, ARSessionRunOptionResetTracking);
    EXPECT_EQ(source->lastOptions, ARSessionRunOptionResetTracking);
    const auto first = session.update(1.0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(session.currentFrame(), first);

    session.pause();
    EXPECT_EQ(source->pauses, 1);
    EXPECT_EQ(session.update(1.5), nullptr);
    EXPECT_EQ(session.currentFrame(), first) << "a paused session keeps its last frame";

    // Resuming keeps the frame; a fresh start forgets it until the source delivers.
    session.runWithConfiguration(configuration, 0);
    EXPECT_EQ(session.currentFrame(), first);
    session.runWithConfiguration(configuration, ARSessionRunOptionResetTracking |
                                                    ARSessionRunOptionRemoveExistingAnchors);
    EXPECT_EQ(session.currentFrame(), nullptr);
    EXPECT_EQ(source->runs, 3);
    EXPECT_NE(session.update(2.0), nullptr);
}

TEST_F(ARSessionTest, TellsObserversOfEachChangeOfTrackingStateAndOfTheFirstFrameOfARun) {
    using S = ARTrackingState;
    using R = ARTrackingStateReason;
    const std::pair<S, R> script[] = {
        {S::limited, R::initializing}, {S::limited, R::initializing},    {S::normal, R::none},
        {S::normal, R::none},          {S::limited, R::excessiveMotion}, {S::normal, R::none}};
    for (const auto& [state, reason] : script) {
        source->add(frameAt(1.0, cameraIn(state, reason)));
    }
    session.runWithConfiguration(configuration, ARSessionRunOptionResetTracking);
    for (int i = 0; i < 6; ++i) {
        session.update(i);
    }
    const std::vector<std::pair<S, R>> expected = {{S::limited, R::initializing},
                                                   {S::normal, R::none},
                                                   {S::limited, R::excessiveMotion},
                                                   {S::normal, R::none}};
    EXPECT_EQ(observer->states, expected);

    // A new run reports its first frame even when the state did not change.
    source->add(frameAt(7.0, cameraIn(S::normal, R::none)));
    session.runWithConfiguration(configuration, 0);
    session.update(7.0);
    EXPECT_EQ(observer->states.size(), 5u);
}

TEST_F(ARSessionTest, AFailingSourceStopsTheSessionAndIsReported) {
    source->add(frameAt(1.0, cameraLookingDown(1)));
    source->script.push_back({nullptr, NSError{std::string(ARErrorDomain), ARErrorCodeSensorFailed,
                                               "The camera failed."}});
    source->add(frameAt(3.0, cameraLookingDown(1)));
    session.runWithConfiguration(configuration, ARSessionRunOptionResetTracking);
    const auto first = session.update(1.0);
    EXPECT_EQ(session.update(2.0), nullptr);
    ASSERT_EQ(observer->errors.size(), 1u);
    EXPECT_EQ(observer->errors[0].localizedDescription(), "The camera failed.");
    EXPECT_FALSE(session.isRunning());
    EXPECT_EQ(source->pauses, 1);
    EXPECT_EQ(session.update(3.0), nullptr);
    EXPECT_EQ(session.currentFrame(), first);
}

TEST_F(ARSessionTest, ANewSourceTakesOverARunningSessionAfresh) {
    session.runWithConfiguration(configuration, 0);
    auto next = std::make_shared<ScriptedSource>();
    next->add(frameAt(5.0, cameraLookingDown(2)));
    session.setTrackingSource(next);
    EXPECT_EQ(source->pauses, 1);
    EXPECT_EQ(next->runs, 1);
    EXPECT_TRUE(next->lastOptions & ARSessionRunOptionResetTracking);
    EXPECT_EQ(session.update(5.0)->timestamp(), 5.0);
    // A session without a source runs but makes no frames.
    session.setTrackingSource(nullptr);
    EXPECT_EQ(session.update(6.0), nullptr);
    EXPECT_TRUE(session.isRunning());
}

TEST(ARAnchor, ReportsOfOneAnchorAreEqualAndHashAlikeWhateverTheirContents) {
    const auto first = testing::planeAnchor(7, {0, 0.75f, 0}, {}, {0.1f, 0, 0.1f});
    const auto grown = testing::planeAnchor(7, {0, 0.75f, 0}, {0.1f, 0, 0}, {0.5f, 0, 0.3f});
    const auto other = testing::planeAnchor(8, {0, 0.75f, 0}, {}, {0.1f, 0, 0.1f});
    EXPECT_EQ(*first, *grown);
    EXPECT_FALSE(*first == *other);
    EXPECT_FALSE(first->hasSameContents(*grown));
    EXPECT_TRUE(
        first->hasSameContents(*testing::planeAnchor(7, {0, 0.75f, 0}, {}, {0.1f, 0, 0.1f})));
    ARAnchorSet visited{first};
    EXPECT_TRUE(visited.count(grown));
    EXPECT_FALSE(visited.count(other));
    ARAnchorMap<int> planes;
    planes[first] = 1;
    planes[grown] = 2; // replaces: the same plane
    EXPECT_EQ(planes.size(), 1u);
    EXPECT_EQ(planes.at(first), 2);
}

TEST(ARFrame, AnchorChangesTellAddedUpdatedAndRemovedInFrameOrder) {
    const auto a = testing::planeAnchor(1, {}, {}, {0.2f, 0, 0.2f});
    const auto b = testing::planeAnchor(2, {}, {}, {0.2f, 0, 0.2f});
    const auto c = testing::planeAnchor(3, {}, {}, {0.2f, 0, 0.2f});
    const auto b2 = testing::planeAnchor(2, {}, {}, {0.4f, 0, 0.2f});
    const auto same = testing::planeAnchor(3, {}, {}, {0.2f, 0, 0.2f}); // new object, no change
    const auto d = testing::planeAnchor(4, {}, {}, {0.2f, 0, 0.2f});
    const auto changes = anchorChangesBetween({a, b, c}, {b2, same, d});
    ASSERT_EQ(changes.added.size(), 1u);
    EXPECT_EQ(changes.added[0], d);
    ASSERT_EQ(changes.updated.size(), 1u);
    EXPECT_EQ(changes.updated[0], b2);
    ASSERT_EQ(changes.removed.size(), 1u);
    EXPECT_EQ(changes.removed[0], a);
}

} // namespace
} // namespace vantri
