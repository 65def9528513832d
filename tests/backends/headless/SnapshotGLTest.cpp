// The AR view's snapshot drawn headless: the room's picture with the virtual content, at the
// view's size times the scale, with a marker placed by a hit test sitting on the surface the
// picture shows there; feature points only when the debug option asks; any thread may ask.
#include "backends/headless/HeadlessRenderer.h"
#include "tests/backends/sim/SimTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace vantri {
namespace {

using testing::livingRoom;
using testing::lookingAt;
using testing::ViewRig;

constexpr double kScale = 0.5;

class SnapshotGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = HeadlessRenderer::create();
        ASSERT_TRUE(made.renderer) << made.error;
        renderer = made.renderer;
        world = std::make_shared<const SimWorld>(livingRoom());
        renderer->setWorld(world);
        attachSnapshotRenderer(rig.view, renderer, kScale);
        rig.run();
        // Long enough for the tracker to start and find the table.
        rig.driver.stepFrames(45, 1.0 / 30.0);
    }

    bool isRed(const UIImage& image, const SCNVector3& world) const {
        const SCNVector3 p = rig.view.projectPoint(world);
        const auto px =
            image.pixelAt(static_cast<int>(p.x * kScale), static_cast<int>(p.y * kScale));
        return px && (*px)[0] > 200 && (*px)[1] < 40 && (*px)[2] < 40;
    }

    std::shared_ptr<HeadlessRenderer> renderer;
    std::shared_ptr<const SimWorld> world;
    std::shared_ptr<SimLiveCamera> camera =
        std::make_shared<SimLiveCamera>(lookingAt({0.1f, 1.45f, 1.1f}, {0.0f, 0.75f, -0.3f}));
    ViewRig rig{std::make_shared<SimTrackingSource>(livingRoom(), camera)};
};

TEST_F(SnapshotGLTest, AMarkerPlacedByAHitTestSitsOnTheTableInThePicture) {
    const CGPoint point{150.0, 500.0};
    const auto hits = rig.view.hitTest(point, ARHitTestResultTypeExistingPlaneUsingExtent);
    ASSERT_FALSE(hits.empty()) << "no plane under the point";
    const SCNVector3 hit = hits.front().worldTransform.translation();

    // The picture's room, seen through that screen point, is the table top at the hit.
    const ARCamera cam = rig.view.currentCamera();
    const auto ray =
        world->raycast(cam.position(), cam.rayDirection(point, rig.view.bounds().size), 10);
    ASSERT_TRUE(ray);
    EXPECT_EQ(world->surfaces[ray->surface].name, "table.top");
    EXPECT_NEAR(
        (cam.position() + cam.rayDirection(point, rig.view.bounds().size) * ray->distance - hit)
            .length(),
        0.0f, 0.002f);

    auto material = SCNMaterial::material();
    material->diffuse().setContents(UIColor::redColor());
    material->setLightingModelName(SCNLightingModelConstant);
    auto sphere = SCNSphere::sphereWithRadius(0.006);
    sphere->setFirstMaterial(material);
    auto marker = SCNNode::nodeWithGeometry(sphere);
    marker->setPosition(hit);
    rig.view.scene()->rootNode()->addChildNode(marker);

    rig.driver.step();
    const auto shown = rig.view.snapshot();
    ASSERT_TRUE(shown) << renderer->lastError();
    EXPECT_EQ(shown->pixelWidth(), 188);
    EXPECT_EQ(shown->pixelHeight(), 406);
    EXPECT_EQ(shown->scale(), kScale);
    EXPECT_TRUE(isRed(*shown, hit));

    marker->removeFromParentNode();
    rig.driver.step();
    const auto bare = rig.view.snapshot();
    ASSERT_TRUE(bare);
    EXPECT_FALSE(isRed(*bare, hit));
}

TEST_F(SnapshotGLTest, FeaturePointsOnlyWithTheDebugOption) {
    const auto yellowPixels = [](const UIImage& image) {
        int count = 0;
        const auto& rgba = image.rgba();
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            count += rgba[i] > 220 && rgba[i + 1] > 180 && rgba[i + 2] < 80 ? 1 : 0;
        }
        return count;
    };
    const auto without = rig.view.snapshot();
    rig.view.setDebugOptions(ARSCNDebugOptionShowFeaturePoints);
    const auto with = rig.view.snapshot();
    ASSERT_TRUE(without && with);
    EXPECT_EQ(yellowPixels(*without), 0);
    ASSERT_TRUE(rig.frame() && rig.frame()->rawFeaturePoints());
    EXPECT_GT(yellowPixels(*with), 100);
}

TEST_F(SnapshotGLTest, AnyThreadMayTakeASnapshotInTurn) {
    std::shared_ptr<UIImage> fromThread;
    std::thread([&] { fromThread = rig.view.snapshot(); }).join();
    const auto fromMain = rig.view.snapshot();
    ASSERT_TRUE(fromThread) << renderer->lastError();
    ASSERT_TRUE(fromMain) << renderer->lastError();
    EXPECT_EQ(fromThread->rgba(), fromMain->rgba());
}

TEST_F(SnapshotGLTest, AViewWithoutAreaGivesNoPicture) {
    rig.view.setFrame(CGRectMake(0, 0, 0, 0));
    EXPECT_FALSE(rig.view.snapshot());
    EXPECT_NE(renderer->lastError(), "");
}

} // namespace
} // namespace vantri
