#include "hittest/WorldPosition.h"

#include "hittest/FeatureHitTest.h"

#include "tests/hittest/HitTestSupport.h"

#include <gtest/gtest.h>

namespace vantri {
namespace {

using testing::cameraAt;
using testing::cameraLookingDown;
using testing::frameAt;
using testing::HitTestViewTest;
using testing::kScreenCentre;
using testing::planeAnchor;

class WorldPositionTest : public HitTestViewTest {};

TEST_F(WorldPositionTest, IsAbsentWithoutAFrameOrWithNothingUnderThePoint) {
    const auto none = worldPosition(view, kScreenCentre);
    EXPECT_FALSE(none.position);
    EXPECT_FALSE(none.planeAnchor);

    // A frame with neither planes nor a point cloud.
    show(frameAt(1, cameraLookingDown(1.5f)));
    EXPECT_FALSE(worldPosition(view, kScreenCentre).position);

    // Feature points, but none near the ray.
    source->add(frameAt(2, cameraLookingDown(1.5f), {}, cloud({{0.5f, 0, 0}, {0, 0, 0.4f}})));
    driver.step();
    EXPECT_FALSE(worldPosition(view, kScreenCentre).position);
}

TEST_F(WorldPositionTest, APlaneUnderThePointWinsOverNearerFeaturePointsAndBringsItsAnchor) {
    // Looking straight down from 1.75 m onto a table top at 0.75 m; feature points hang in the
    // air nearer the camera, right on the ray.
    const auto table = planeAnchor(7, {0, 0.75f, 0}, {0, 0, 0}, {0.6f, 0, 0.4f});
    show(frameAt(1, cameraLookingDown(1.75f)));
    const auto ray = *screenRay(view, kScreenCentre);
    source->add(
        frameAt(2, cameraLookingDown(1.75f), {table},
                cloud({ray.origin + ray.direction * 0.4f, ray.origin + ray.direction * 0.7f})));
    driver.step();

    const auto onPlane = worldPosition(view, kScreenCentre);
    ASSERT_TRUE(onPlane.position);
    EXPECT_NEAR(onPlane.position->y, 0.75f, 1e-5f);
    EXPECT_NEAR(onPlane.position->x, 0.0f, 1e-4f);
    EXPECT_NEAR(onPlane.position->z, 0.0f, 1e-4f);
    ASSERT_TRUE(onPlane.planeAnchor);
    EXPECT_EQ(onPlane.planeAnchor->identifier(), 7u);

    // Off the table's extent the feature points answer, without an anchor.
    const SCNVector3 off = view.projectPoint({0.5f, 0.75f, 0});
    const CGPoint offTable{off.x, off.y};
    const auto offRay = *screenRay(view, offTable);
    source->add(frameAt(3, cameraLookingDown(1.75f), {table},
                        cloud({offRay.origin + offRay.direction * 0.9f})));
    driver.step();
    const auto onFeature = worldPosition(view, offTable);
    ASSERT_TRUE(onFeature.position);
    EXPECT_FALSE(onFeature.planeAnchor);
    EXPECT_LT(onFeature.position->distance(offRay.origin + offRay.direction * 0.9f), 1e-5f);
}

TEST_F(WorldPositionTest, FallsBackToTheNearestFeatureProjectedOntoTheRay) {
    const SCNVector3 eye{0, 1.3f, 0.8f};
    show(frameAt(1, cameraAt(eye, {-0.5f, 0.2f, 0})));
    const auto ray = *screenRay(view, kScreenCentre);
    // A sideways vector across the ray: 2 cm off at 1.2 m is about 1 degree, inside the cone.
    const SCNVector3 side = ray.direction.cross({0, 1, 0}).normalized();
    const SCNVector3 nearFeature = ray.origin + ray.direction * 1.2f + side * 0.02f;
    const SCNVector3 farFeature = ray.origin + ray.direction * 2.0f;
    const SCNVector3 tooClose = ray.origin + ray.direction * 0.05f;
    const SCNVector3 outside = ray.origin + ray.direction * 1.0f + side * 0.1f; // ~5.7 degrees
    source->add(frameAt(2, view.session()->currentFrame()->camera(), {},
                        cloud({farFeature, outside, tooClose, nearFeature})));
    driver.step();

    const auto result = worldPosition(view, kScreenCentre);
    ASSERT_TRUE(result.position);
    EXPECT_FALSE(result.planeAnchor);
    const SCNVector3 expected = ray.origin + ray.direction * ray.direction.dot(nearFeature - eye);
    EXPECT_LT(result.position->distance(expected), 1e-5f);
    EXPECT_GT(result.position->distance(nearFeature), 0.019f) << "not the feature point itself";
}

} // namespace
} // namespace vantri
