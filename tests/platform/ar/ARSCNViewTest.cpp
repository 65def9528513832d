#include "platform/ar/ARSCNView.h"
#include "platform/ar/ARRenderThreadDriver.h"
#include "platform/runloop/ARSteppedDriver.h"
#include "platform/foundation/MainQueue.h"
#include "platform/scenegraph/SCNAction.h"

#include "tests/platform/ar/ARTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantri {
namespace {

using testing::cameraAt;
using testing::cameraLookingDown;
using testing::frameAt;
using testing::planeAnchor;
using testing::ScriptedSource;

// Behaves as the measuring screen does: notes each callback where it arrives (the rendering
// thread) and looks at the scene only in a block on the main queue.
struct ScreenLikeDelegate final : ARSCNViewDelegate {
    ARSCNView* view = nullptr;
    std::mutex mutex;
    std::vector<std::string> calls;    // as they arrived
    std::vector<std::string> problems; // found on the main thread
    std::vector<std::shared_ptr<SCNNode>> addedNodes;
    std::atomic<int> updates{0};
    std::atomic<int> mainBlocks{0};

    void note(const std::string& call) {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    void rendererUpdateAtTime(ARSCNView&, double) override {
        ++updates;
        MainQueue::main().async([this] {
            // The frame the callback was made for is current on the main thread.
            if (!view->session()->currentFrame()) {
                problems.push_back("no current frame in the frame update");
            }
            ++mainBlocks;
        });
    }
    void rendererDidAddNode(ARSCNView&, const std::shared_ptr<SCNNode>& node,
                            const ARAnchorRef& anchor) override {
        note("add " + std::to_string(anchor->identifier()));
        MainQueue::main().async([this, node, anchor] {
            if (node->parentNode() != view->scene()->rootNode()) {
                problems.push_back("added node is not under the root");
            }
            if (view->nodeForAnchor(anchor) != node) {
                problems.push_back("nodeForAnchor does not find the added node");
            }
            node->addChildNode(SCNNode::node()); // as the screen hangs its Plane there
            addedNodes.push_back(node);
            ++mainBlocks;
        });
    }
    void rendererDidUpdateNode(ARSCNView&, const std::shared_ptr<SCNNode>& node,
                               const ARAnchorRef& anchor) override {
        note("update " + std::to_string(anchor->identifier()));
        MainQueue::main().async([this, node, anchor] {
            const SCNMatrix4 t = node->transform();
            const SCNMatrix4& expected = anchor->transform();
            if (!std::equal(t.m, t.m + 16, expected.m,
                            [](float a, float b) { return std::fabs(a - b) < 1e-6f; })) {
                problems.push_back("updated node does not stand where its anchor is");
            }
            ++mainBlocks;
        });
    }
    void rendererDidRemoveNode(ARSCNView&, const std::shared_ptr<SCNNode>& node,
                               const ARAnchorRef& anchor) override {
        note("remove " + std::to_string(anchor->identifier()));
        MainQueue::main().async([this, node] {
            if (node->hasParent()) {
                problems.push_back("removed node is still attached");
            }
            ++mainBlocks;
        });
    }
    void sessionCameraDidChangeTrackingState(ARSession&, const ARCamera& camera) override {
        note(std::string("tracking ") + std::string(toString(camera.trackingState())));
    }
};

class ARSCNViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.session()->setTrackingSource(source);
        delegate->view = &view;
        view.setDelegate(delegate);
    }
    void TearDown() override {
        clock->advance(1.0e6);
        MainQueue::main().runUntilIdle();
    }
    void run() {
        ARWorldTrackingConfiguration configuration;
        configuration.setPlaneDetection(ARPlaneDetection::horizontal);
        view.session()->runWithConfiguration(configuration,
                                             ARSessionRunOptionResetTracking |
                                                 ARSessionRunOptionRemoveExistingAnchors);
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100.0);
    ARSCNView view{CGRectMake(0, 0, 375, 812)};
    ARSteppedDriver driver{view, clock};
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    std::shared_ptr<ScreenLikeDelegate> delegate = std::make_shared<ScreenLikeDelegate>();
};

TEST_F(ARSCNViewTest, KeepsOneNodePerAnchorThatFollowsItAndReportsEachChangeWithThatNode) {
    const auto camera = cameraLookingDown(1.5f);
    const auto a = planeAnchor(1, {0, 0.75f, 0}, {}, {0.2f, 0, 0.2f});
    const auto aGrown = planeAnchor(1, {0, 0.75f, 0}, {0.1f, 0, 0}, {0.4f, 0, 0.2f});
    const auto aMoved = planeAnchor(1, {0.5f, 0.75f, 0}, {0.1f, 0, 0}, {0.4f, 0, 0.2f}, 0.3f);
    const auto b = planeAnchor(2, {0, 0, 0}, {}, {1, 0, 1});
    source->add(frameAt(1, camera, {a}));
    source->add(frameAt(2, camera, {aGrown}));
    source->add(frameAt(3, camera, {aGrown, b}));
    source->add(frameAt(4, camera, {aMoved, b}));
    source->add(frameAt(5, camera, {b}));
    source->add(frameAt(6, camera, {b}));
    run();
    driver.stepFrames(4);
    const auto nodeA = view.nodeForAnchor(a);
    ASSERT_NE(nodeA, nullptr);
    EXPECT_EQ(view.nodeForAnchor(aMoved), nodeA) << "equal anchors share their node";
    EXPECT_EQ(view.anchorForNode(nodeA), aMoved);
    // The child the delegate hung under the anchor's node follows the anchor.
    const auto child = nodeA->childNodes().at(0);
    const SCNVector3 childWorld = child->worldPosition();
    EXPECT_NEAR(childWorld.x, 0.5f, 1e-6f);
    EXPECT_NEAR(childWorld.y, 0.75f, 1e-6f);

    driver.stepFrames(2);
    EXPECT_EQ(view.nodeForAnchor(a), nullptr);
    EXPECT_FALSE(nodeA->hasParent());
    EXPECT_EQ(view.scene()->rootNode()->childNodes().size(), 1u);

    const std::vector<std::string> expected = {"tracking normal", "add 1",    "update 1",
                                               "add 2",           "update 1", "remove 1"};
    EXPECT_EQ(delegate->calls, expected);
    EXPECT_EQ(delegate->problems, std::vector<std::string>{});
    EXPECT_EQ(delegate->updates.load(), 6) << "once per rendered frame";
}

TEST_F(ARSCNViewTest, ARunThatRemovesAnchorsReportsEachAsRemoved) {
    const auto camera = cameraLookingDown(1.5f);
    source->add(
        frameAt(1, camera,
                {planeAnchor(1, {}, {}, {1, 0, 1}), planeAnchor(2, {0, 0.75f, 0}, {}, {1, 0, 1})}));
    run();
    driver.step();
    EXPECT_EQ(view.scene()->rootNode()->childNodes().size(), 2u);
    source->add(frameAt(2, camera, {}));
    run(); // the screen appears again
    driver.step();
    EXPECT_EQ(view.scene()->rootNode()->childNodes().size(), 0u);
    EXPECT_EQ(delegate->calls.back(), "remove 2");
}

TEST_F(ARSCNViewTest, TheSceneStepsOnTheDriversClockAfterEachFrameAndIsCommitted) {
    auto node = SCNNode::node();
    node->setGeometry(SCNPlane::planeWithWidth(0.1, 0.1));
    view.scene()->rootNode()->addChildNode(node);
    node->setOpacity(0.0);
    node->runAction(SCNAction::fadeInWithDuration(1.0));
    run();
    // Without frames from the source the scene still moves, and the delegate still hears of
    // every rendered frame.
    driver.stepFrames(30);
    EXPECT_NEAR(node->presentation().opacity, 0.5, 1e-9);
    const auto list = view.drawLists().latest();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->time, driver.now());
    EXPECT_NEAR(list->items.at(0).opacity, 0.5f, 1e-6f);
    EXPECT_EQ(delegate->updates.load(), 30);
}

TEST_F(ARSCNViewTest, HitTestsMeetDetectedPlanesWithinTheirExtentNearestFirst) {
    // Looking straight down from 1.75 m onto a table top (0.75 m) over a floor (0 m).
    const auto table = planeAnchor(1, {0, 0.75f, 0}, {0.1f, 0, -0.05f}, {0.4f, 0, 0.3f});
    const auto floor = planeAnchor(2, {0, 0, 0}, {}, {4, 0, 4});
    source->add(frameAt(1, cameraLookingDown(1.75f), {floor, table}));
    EXPECT_TRUE(view.hitTest({187.5, 406}, ARHitTestResultTypeExistingPlaneUsingExtent).empty())
        << "no frame yet";
    run();
    driver.step();

    const auto camera = view.session()->currentFrame()->camera();
    const auto screenOf = [&](const SCNVector3& p) {
        const SCNVector3 s = view.projectPoint(p);
        return CGPoint{s.x, s.y};
    };
    const auto centre = view.hitTest({187.5, 406}, ARHitTestResultTypeExistingPlaneUsingExtent);
    ASSERT_EQ(centre.size(), 2u);
    EXPECT_EQ(centre[0].anchor, table);
    EXPECT_EQ(centre[1].anchor, floor);
    EXPECT_NEAR(centre[0].distance, 1.0f, 1e-5f);
    const SCNVector3 onTable = centre[0].worldTransform.translation();
    EXPECT_NEAR(onTable.x, 0.0f, 1e-5f);
    EXPECT_EQ(onTable.y, 0.75f);
    EXPECT_NEAR(onTable.z, 0.0f, 1e-5f);

    struct Case {
        SCNVector3 world;
        ARHitTestResultType type;
        std::size_t hits;
    };
    const Case cases[] = {
        {{0.29f, 0.75f, 0}, ARHitTestResultTypeExistingPlaneUsingExtent, 2}, // inside in x
        {{0.31f, 0.75f, 0}, ARHitTestResultTypeExistingPlaneUsingExtent, 1}, // past the edge
        {{0.31f, 0.75f, 0}, ARHitTestResultTypeExistingPlane, 2},            // endless plane
        {{0, 0.75f, 0.12f}, ARHitTestResultTypeExistingPlaneUsingExtent, 1}, // past in z
        {{0, 0.75f, 0.09f}, ARHitTestResultTypeExistingPlaneUsingExtent, 2},
        {{0, 0.75f, 0}, ARHitTestResultTypeFeaturePoint, 0}, // not a plane type
    };
    for (const auto& c : cases) {
        const auto hits = view.hitTest(screenOf(c.world), c.type);
        EXPECT_EQ(hits.size(), c.hits) << c.world;
        if (c.hits == 2) {
            const SCNVector3 p = hits[0].worldTransform.translation();
            EXPECT_LT(p.distance(c.world), 1e-5f) << c.world;
            EXPECT_LE(hits[0].distance, hits[1].distance);
        }
    }
    // The local transform places the hit in the anchor's space.
    const auto edge =
        view.hitTest(screenOf({0.29f, 0.75f, 0}), ARHitTestResultTypeExistingPlaneUsingExtent);
    EXPECT_NEAR(edge[0].localTransform.translation().x, 0.29f, 1e-5f);
    (void)camera;
}

TEST_F(ARSCNViewTest, HitTestsRespectATurnedAnchorAndIgnorePlanesBehindOrAlongTheRay) {
    // A plane turned 45 degrees: its extent's corners lie on the world axes.
    const auto turned = planeAnchor(1, {0, 0, 0}, {}, {1, 0, 1}, 0.785398f);
    source->add(frameAt(1, cameraLookingDown(1.0f), {turned}));
    source->add(frameAt(2, cameraAt({0, 1, 0}, {0.3f, 0, 0}), {turned})); // looking up
    source->add(frameAt(3, cameraAt({0, 0, 1}, {0, 0, 0}), {turned}));    // level with it
    run();
    driver.step();
    const auto screenOf = [&](const SCNVector3& p) {
        const SCNVector3 s = view.projectPoint(p);
        return CGPoint{s.x, s.y};
    };
    EXPECT_EQ(
        view.hitTest(screenOf({0.68f, 0, 0}), ARHitTestResultTypeExistingPlaneUsingExtent).size(),
        1u);
    EXPECT_EQ(view.hitTest(screenOf({0.45f, 0, 0.45f}), ARHitTestResultTypeExistingPlaneUsingExtent)
                  .size(),
              0u);
    driver.step();
    EXPECT_TRUE(view.hitTest({187.5, 406}, ARHitTestResultTypeExistingPlane).empty());
    driver.step();
    EXPECT_TRUE(view.hitTest({187.5, 406}, ARHitTestResultTypeExistingPlane).empty());
}

TEST_F(ARSCNViewTest, UnprojectUsesTheCurrentCameraAndTheViewsSize) {
    const auto camera = cameraAt({0.2f, 1.3f, 0.9f}, {-0.6f, 0.2f, 0});
    source->add(frameAt(1, camera));
    run();
    driver.step();
    const SCNVector3 far = view.unprojectPoint({100, 200, 1});
    const SCNVector3 expected = camera.unprojectPoint({100, 200, 1}, {375, 812});
    EXPECT_EQ(far, expected);
    view.setFrame(CGRectMake(0, 0, 750, 1624));
    EXPECT_LT(view.unprojectPoint({200, 400, 1}).distance(expected), 1e-2f);
    EXPECT_EQ(view.snapshot(), nullptr) << "no renderer attached";
    view.setSnapshotRenderer([](const ARSCNView& v) {
        return UIImage::imageWithRGBA(static_cast<int>(v.bounds().width()), 2,
                                      std::vector<std::uint8_t>(750 * 2 * 4, 255));
    });
    ASSERT_NE(view.snapshot(), nullptr);
    EXPECT_EQ(view.snapshot()->pixelWidth(), 750);
}

// An endless source whose anchors come and go, for the threaded loop.
class ChurningSource final : public TrackingSource {
public:
    void run(const ARWorldTrackingConfiguration&, ARSessionRunOptions) override {}
    void pause() override {}
    TrackingResult nextFrame(double t) override {
        ++n_;
        std::vector<ARAnchorRef> anchors;
        for (int i = 0; i < 4; ++i) {
            if ((n_ / (i + 2)) % 2 == 0) {
                anchors.push_back(
                    planeAnchor(i + 1, {0, 0.2f * i, 0}, {}, {0.1f * (1 + n_ % 7), 0, 0.5f}));
            }
        }
        return {frameAt(t, cameraLookingDown(2.0f), std::move(anchors)), std::nullopt};
    }

private:
    long n_ = 0;
};

// The render thread makes frames and calls the delegate while the main thread runs the main
// queue, reads the current frame and hit-tests. Run under ThreadSanitizer by `make test-tsan`.
TEST(ARRenderThreadDriverThreaded, MainThreadAndRenderThreadShareOnlyFramesAndBlocks) {
    MainQueue::main().setClock(std::make_shared<SteadyClock>());
    auto view = std::make_shared<ARSCNView>(CGRectMake(0, 0, 375, 812));
    view->session()->setTrackingSource(std::make_shared<ChurningSource>());
    auto delegate = std::make_shared<ScreenLikeDelegate>();
    delegate->view = view.get();
    view->setDelegate(delegate);
    std::atomic<long> drawn{0};
    ARRenderThreadDriver driver(
        view, 240.0,
        [&](const ARSCNView&, const std::shared_ptr<const SCNDrawList>& l) { drawn += l ? 1 : 0; });
    ARWorldTrackingConfiguration configuration;
    view->session()->runWithConfiguration(configuration, ARSessionRunOptionResetTracking);
    driver.start();
    driver.start(); // a second start does nothing
    long hits = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < until || driver.framesRendered() < 20) {
        MainQueue::main().waitForWork(0.005);
        MainQueue::main().runDue();
        if (view->session()->currentFrame()) {
            hits += static_cast<long>(
                view->hitTest({187.5, 406}, ARHitTestResultTypeExistingPlane).size());
        }
    }
    driver.stop();
    EXPECT_FALSE(driver.isRunning());
    MainQueue::main().runUntilIdle();

    EXPECT_GE(driver.framesRendered(), 20u);
    EXPECT_GT(drawn.load(), 0);
    EXPECT_GT(hits, 0);
    EXPECT_EQ(delegate->updates.load(), static_cast<int>(driver.framesRendered()));
    EXPECT_EQ(delegate->problems, std::vector<std::string>{});
    // After the last frame's blocks ran, the scene holds exactly that frame's anchors.
    const auto last = view->session()->currentFrame();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(view->scene()->rootNode()->childNodes().size(), last->anchors().size());
    for (const auto& anchor : last->anchors()) {
        EXPECT_NE(view->nodeForAnchor(anchor), nullptr);
    }
}

} // namespace
} // namespace vantri
