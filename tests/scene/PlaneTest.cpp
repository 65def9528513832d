/*
 * Checks Plane, a node that wraps an ARPlaneAnchor and holds one child, an occlusion node. Its
 * SCNPlane is 5 cm smaller than the anchor's extent in each direction, centred on the anchor's
 * centre 1 cm lower, and laid flat. Its single material fills the depth buffer but writes no
 * colour. After setAnchor, updateOcclusionNode resizes that same geometry and moves the node. A
 * plane left with no positive size is hidden and kept out of the draw list, and an occlusion node
 * whose geometry is not an SCNPlane is left untouched.
 */
#include "scene/Plane.h"

#include "platform/scenegraph/SCNGeometry.h"
#include "platform/scenegraph/SCNScene.h"

#include "tests/scene/SceneObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantri {
namespace {

using testing::expectNear;

std::shared_ptr<const ARPlaneAnchor> anchorWith(const SCNVector3& center,
                                                const SCNVector3& extent) {
    // Only the centre and extent vary between tests; the transform is always the identity.
    return std::make_shared<ARPlaneAnchor>(3, SCNMatrix4Identity, center, extent);
}

SCNPlane& occlusionPlane(const Plane& plane) {
    // The reference dynamic_cast throws std::bad_cast if the geometry is not an SCNPlane.
    return dynamic_cast<SCNPlane&>(*plane.occlusionNode()->geometry());
}

// Quarter turn about -x: the geometry's +y goes to the anchor's -z, its +z to +y.
void expectLyingFlat(const SCNNode& node) {
    const SCNMatrix4 t = node.transform();
    expectNear(t.transformVector({0, 1, 0}), {0, 0, -1}, 1e-6f, "y axis");
    expectNear(t.transformVector({0, 0, 1}), {0, 1, 0}, 1e-6f, "z axis");
    const SCNVector4 rotation = node.rotation();
    // rotation() gives the axis in x, y, z and the angle in w. Testing x × w = −π/2 accepts both
    // −x by +π/2 and +x by −π/2, which are the same turn.
    EXPECT_NEAR(std::fabs(rotation.w), 1.5707963f, 1e-6f);
    EXPECT_NEAR(rotation.x * rotation.w, -1.5707963f, 1e-6f) << "about -x";
}

TEST(PlaneTest, OcclusionPlaneLiesInsideAndBelowTheDetectedSurfaceWritingNoColour) {
    const Plane plane(anchorWith({0.1f, 0, -0.2f}, {0.5f, 0, 0.3f}));
    ASSERT_EQ(plane.childNodes().size(), 1u);
    EXPECT_FALSE(plane.geometry());
    const auto& occlusion = plane.occlusionNode();
    ASSERT_EQ(plane.childNodes()[0], occlusion);
    // Exact equality means the inset is subtracted in float, as 0.5f − 0.05f, and not computed as
    // the double 0.45.
    EXPECT_EQ(occlusionPlane(plane).width(), static_cast<double>(0.5f - 0.05f));
    EXPECT_EQ(occlusionPlane(plane).height(), static_cast<double>(0.3f - 0.05f));
    EXPECT_NEAR(occlusionPlane(plane).width(), 0.45, 1e-6);
    EXPECT_NEAR(occlusionPlane(plane).height(), 0.25, 1e-6);
    // This is the anchor's centre dropped 1 cm: y becomes 0 − 0.01.
    EXPECT_EQ(occlusion->position(), SCNVector3(0.1f, -0.01f, -0.2f));
    expectLyingFlat(*occlusion);
    EXPECT_FALSE(occlusion->isHidden());

    const auto& materials = occlusionPlane(plane).materials();
    ASSERT_EQ(materials.size(), 1u);
    // Writing depth but no colour means the plane paints nothing itself, yet content drawn behind
    // it fails the depth test.
    EXPECT_EQ(materials[0]->colorBufferWriteMask(), SCNColorMaskNone);
    EXPECT_TRUE(materials[0]->isDoubleSided());
    EXPECT_TRUE(materials[0]->writesToDepthBuffer());
    EXPECT_EQ(occlusion->renderingOrder(), 0);
}

TEST(PlaneTest, FollowsTheAnchorsNewExtentAndCentreInTheSameGeometry) {
    Plane plane(anchorWith({0.1f, 0, -0.2f}, {0.5f, 0, 0.3f}));
    const auto geometry = plane.occlusionNode()->geometry();
    const SCNQuaternion orientation = plane.occlusionNode()->orientation();

    plane.setAnchor(anchorWith({0.3f, 0, 0}, {1.0f, 0, 0.8f}));
    plane.updateOcclusionNode();
    ASSERT_EQ(plane.childNodes().size(), 1u);
    // The same geometry object is resized to 1.0 − 0.05 = 0.95 by 0.8 − 0.05 = 0.75, and the
    // orientation does not change.
    EXPECT_EQ(plane.occlusionNode()->geometry(), geometry);
    EXPECT_NEAR(occlusionPlane(plane).width(), 0.95, 1e-6);
    EXPECT_NEAR(occlusionPlane(plane).height(), 0.75, 1e-6);
    EXPECT_EQ(plane.occlusionNode()->position(), SCNVector3(0.3f, -0.01f, 0));
    EXPECT_EQ(plane.occlusionNode()->orientation(), orientation);
}

TEST(PlaneTest, ASurfaceNarrowerThanTheInsetKeepsItsSizeButDrawsNothing) {
    // Seen 3 cm across: the occlusion plane would be 2 cm negative.
    auto scene = SCNScene::scene();
    auto plane = std::make_shared<Plane>(anchorWith({0, 0, 0}, {0.03f, 0, 0.5f}));
    scene->rootNode()->addChildNode(plane);
    // The negative width 0.03 − 0.05 is stored unchanged; only the node is hidden.
    EXPECT_EQ(occlusionPlane(*plane).width(), static_cast<double>(0.03f - 0.05f));
    EXPECT_TRUE(plane->occlusionNode()->isHidden());
    EXPECT_TRUE(scene->commitDrawList(0)->items.empty());

    // Exactly the inset gives an empty plane, also not drawn.
    plane->setAnchor(anchorWith({0, 0, 0}, {0.5f, 0, 0.05f}));
    plane->updateOcclusionNode();
    // The height is 0.05 − 0.05 = 0.
    EXPECT_EQ(occlusionPlane(*plane).height(), 0.0);
    EXPECT_TRUE(scene->commitDrawList(1)->items.empty());

    // Once the surface has grown the plane is drawn again.
    plane->setAnchor(anchorWith({0, 0, 0}, {0.5f, 0, 0.4f}));
    plane->updateOcclusionNode();
    EXPECT_FALSE(plane->occlusionNode()->isHidden());
    const auto list = scene->commitDrawList(2);
    ASSERT_EQ(list->items.size(), 1u);
    const auto& shape = std::get<SCNPlaneShape>(list->items[0].geometry->shape);
    // The width 0.5 − 0.05 = 0.45 reaches the draw list.
    EXPECT_NEAR(shape.width, 0.45f, 1e-6f);
}

TEST(PlaneTest, AnUpdateWithoutAPlaneGeometryDoesNothing) {
    Plane plane(anchorWith({0, 0, 0}, {0.5f, 0, 0.5f}));
    plane.occlusionNode()->setGeometry(SCNSphere::sphereWithRadius(0.1));
    plane.setAnchor(anchorWith({0.4f, 0, 0}, {1, 0, 1}));
    plane.updateOcclusionNode();
    // The position stays at the first anchor's (0, −0.01, 0) instead of moving to (0.4, −0.01, 0).
    EXPECT_EQ(plane.occlusionNode()->position(), SCNVector3(0, -0.01f, 0));
}

} // namespace
} // namespace vantri
