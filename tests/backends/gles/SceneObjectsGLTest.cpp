// The app's scene objects as the renderer draws them over the living room, through the AR
// view's snapshot: a finished length across the table, an area on the rug, the focus square
// closed on the table and open in the air, and the table's occlusion plane hiding a marker.
#include "backends/headless/HeadlessRenderer.h"
#include "backends/sim/SimTrackingSource.h"
#include "platform/runloop/ARSteppedDriver.h"
#include "scene/FocusSquare.h"
#include "scene/LineNode.h"
#include "scene/LineSetNode.h"
#include "scene/Plane.h"
#include "tests/backends/gles/RendererTestSupport.h"

#include <gtest/gtest.h>

namespace vantri {
namespace {

using testing::expectMatchesGolden;
using testing::livingRoomWorld;
using testing::lookingAt;

constexpr double kScale = 0.5;
constexpr float kTableTop = 0.75f;

class SceneObjectsGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = HeadlessRenderer::create();
        ASSERT_TRUE(made.renderer) << made.error;
        renderer = made.renderer;
        ASSERT_TRUE(livingRoomWorld());
        renderer->setWorld(livingRoomWorld());
        source = std::make_shared<SimTrackingSource>(*livingRoomWorld(), camera);
        view->session()->setTrackingSource(source);
        attachSnapshotRenderer(*view, renderer, kScale);
        ARWorldTrackingConfiguration configuration;
        configuration.setPlaneDetection(ARPlaneDetection::horizontal);
        view->session()->runWithConfiguration(configuration,
                                              ARSessionRunOptionResetTracking |
                                                  ARSessionRunOptionRemoveExistingAnchors);
        // The tracker starts and finds the table.
        driver.stepFrames(45, 1.0 / 30.0);
    }

    std::shared_ptr<UIImage> snapshot() {
        driver.step();
        auto image = view->snapshot();
        EXPECT_TRUE(image) << renderer->lastError();
        return image;
    }

    std::shared_ptr<const ARPlaneAnchor> tableAnchor() const {
        for (const auto& anchor : view->session()->currentFrame()->anchors()) {
            const SimSurface* s = source->surfaceForAnchor(anchor->identifier());
            if (s && s->name == "table.top") {
                return std::dynamic_pointer_cast<const ARPlaneAnchor>(anchor);
            }
        }
        return nullptr;
    }

    bool redAt(const UIImage& image, const SCNVector3& world) const {
        const SCNVector3 p = view->projectPoint(world);
        const auto px =
            image.pixelAt(static_cast<int>(p.x * kScale), static_cast<int>(p.y * kScale));
        return px && (*px)[0] > 200 && (*px)[1] < 40 && (*px)[2] < 40;
    }

    std::shared_ptr<SimLiveCamera> camera =
        std::make_shared<SimLiveCamera>(lookingAt({0.0f, 1.45f, 1.1f}, {0.0f, kTableTop, -0.3f}));
    std::shared_ptr<HeadlessRenderer> renderer;
    std::shared_ptr<SimTrackingSource> source;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100.0);
    std::shared_ptr<ARSCNView> view = std::make_shared<ARSCNView>(CGRectMake(0, 0, 375, 812));
    ARSteppedDriver driver{*view, clock};
};

TEST_F(SceneObjectsGLTest, AFinishedLengthAcrossTheTable) {
    const SCNVector3 start{-0.4f, kTableTop, -0.1f};
    const SCNVector3 end{0.35f, kTableTop, -0.45f};
    LineNode line(view, start, UIColor::whiteColor(), UIColor::whiteColor());
    for (std::size_t i = 0; i < LineNode::kSmoothingCount; ++i) {
        line.updatePosition(end, view->currentCamera(), Unit::centimeter);
        driver.step();
    }
    const auto image = snapshot();
    ASSERT_TRUE(image);
    expectMatchesGolden(*image, "length-on-table");
}

TEST_F(SceneObjectsGLTest, AnAreaOnTheRug) {
    camera->setPose(lookingAt({0.3f, 1.5f, 1.9f}, {0.0f, 0.0f, 1.0f}));
    driver.stepFrames(45, 1.0 / 30.0);
    const SCNVector3 corners[] = {
        {-0.5f, 0.005f, 0.7f}, {0.4f, 0.005f, 0.7f}, {0.4f, 0.005f, 1.3f}, {-0.5f, 0.005f, 1.3f}};
    LineSetNode area(view, corners[0]);
    for (int c = 1; c < 4; ++c) {
        for (std::size_t i = 0; i < LineNode::kSmoothingCount; ++i) {
            area.updatePosition(corners[c], view->currentCamera(), Unit::centimeter);
            driver.step();
        }
        if (c < 3) {
            area.addLine();
        }
    }
    const auto image = snapshot();
    ASSERT_TRUE(image);
    expectMatchesGolden(*image, "area-on-rug");
}

TEST_F(SceneObjectsGLTest, TheFocusSquareClosedOnTheTableAndOpenInTheAir) {
    const auto anchor = tableAnchor();
    ASSERT_TRUE(anchor) << "the table was not detected";
    auto square = std::make_shared<FocusSquare>();
    square->setOpacity(1.0);
    view->scene()->rootNode()->addChildNode(square);
    for (int i = 0; i < 40; ++i) {
        square->update({0.0f, kTableTop, -0.3f}, anchor, view->currentCamera());
        driver.step(1.0 / 30.0);
    }
    const auto closed = snapshot();
    ASSERT_TRUE(closed);
    EXPECT_FALSE(square->isOpen());
    expectMatchesGolden(*closed, "focus-closed-on-table");

    for (int i = 0; i < 40; ++i) {
        square->update({-0.1f, 1.0f, -0.2f}, nullptr, view->currentCamera());
        driver.step(1.0 / 30.0);
    }
    const auto open = snapshot();
    ASSERT_TRUE(open);
    EXPECT_TRUE(square->isOpen());
    expectMatchesGolden(*open, "focus-open-in-air");
}

TEST_F(SceneObjectsGLTest, TheTablesPlaneHidesAMarkerBelowItsTop) {
    const auto anchor = tableAnchor();
    ASSERT_TRUE(anchor) << "the table was not detected";
    const SCNVector3 below{0.0f, kTableTop - 0.05f, -0.3f};
    auto marker = makeMarkerNode(UIColor::redColor());
    marker->setScale({0.01f, 0.01f, 0.01f}); // a 2.5 cm ball
    marker->setPosition(below);
    view->scene()->rootNode()->addChildNode(marker);
    const auto seen = snapshot();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(redAt(*seen, below)) << "the bare picture hides nothing";

    const auto anchorNode = view->nodeForAnchor(anchor);
    ASSERT_TRUE(anchorNode);
    anchorNode->addChildNode(std::make_shared<Plane>(anchor));
    const auto hidden = snapshot();
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(redAt(*hidden, below));
    expectMatchesGolden(*hidden, "plane-occlusion");
}

} // namespace
} // namespace vantri
