#include "platform/ar/ARCamera.h"

#include "tests/platform/ar/ARTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantri {
namespace {

using testing::cameraAt;
using testing::kHalfPi;

void expectNear(const SCNVector3& a, const SCNVector3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(ARCamera, EulerAnglesReadBackThePitchHeadingAndRollTheyWereMadeFrom) {
    const SCNVector3 cases[] = {
        {0, 0, 0},        {-0.6f, 0, 0},       {0, 2.5f, 0},         {0, -2.5f, 0},
        {-1.2f, 0.7f, 0}, {0.3f, -1.9f, 0.2f}, {-1.5f, 3.0f, -0.1f}, {0.9f, 0.1f, 1.0f},
    };
    for (const auto& angles : cases) {
        const auto camera = cameraAt({1, 2, 3}, angles);
        expectNear(camera.eulerAngles(), angles, 2e-6f);
    }
}

TEST(ARCamera, HeadingIsTheTurnAboutTheVerticalWhateverThePitch) {
    // Heading a quarter turn left and looking steeply down: the camera's forward (-z) axis
    // points along -x and down, and y of the Euler angles is still that quarter turn.
    const auto camera = cameraAt({0, 0, 0}, {-1.2f, kHalfPi, 0});
    const SCNVector3 forward = camera.transform().transformVector({0, 0, -1});
    EXPECT_LT(forward.x, -0.3f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-6f);
    EXPECT_LT(forward.y, -0.9f);
    EXPECT_NEAR(camera.eulerAngles().y, kHalfPi, 1e-6f);
    // Looking straight down, heading and roll are one turn; it is reported as heading.
    const auto down = cameraAt({0, 0, 0}, {-kHalfPi, 0.4f, 0});
    EXPECT_NEAR(down.eulerAngles().y, 0.4f, 1e-5f);
}

TEST(ARCamera, ScreenCentreLooksAlongTheCameraAndUnprojectRoundTrips) {
    const auto camera = cameraAt({0.3f, 1.4f, 1.0f}, {-0.7f, 0.4f, 0.05f});
    const CGSize viewport = ARCamera::kDefaultViewportSize;
    const SCNVector3 forward = camera.transform().transformVector({0, 0, -1});
    expectNear(camera.rayDirection({187.5, 406}, viewport), forward, 1e-6f);

    // Depths from half a metre to a hundred metres away.
    const SCNVector3 screenPoints[] = {
        {187.5f, 406, 0.998f}, {0, 0, 0.9999f}, {375, 812, 0.99999f}, {20, 700, 0.999f}};
    for (const auto& s : screenPoints) {
        const SCNVector3 world = camera.unprojectPoint(s, viewport);
        const SCNVector3 back = camera.projectPoint(world, viewport);
        EXPECT_NEAR(back.x, s.x, 2e-3f);
        EXPECT_NEAR(back.y, s.y, 2e-3f);
        EXPECT_NEAR(back.z, s.z, 1e-6f);
        // Every depth along one screen point lies on the ray through it.
        const SCNVector3 along = (world - camera.position()).normalized();
        expectNear(along, camera.rayDirection({s.x, s.y}, viewport), 1e-5f);
    }
    // Depth 0 lies on the near plane, depth 1 on the far plane.
    const SCNVector3 nearPoint = camera.unprojectPoint({187.5f, 406, 0}, viewport);
    const SCNVector3 farPoint = camera.unprojectPoint({187.5f, 406, 1}, viewport);
    EXPECT_NEAR(nearPoint.distance(camera.position()), ARCamera::kZNear, 1e-6f);
    EXPECT_NEAR(farPoint.distance(camera.position()), ARCamera::kZFar, 0.05f);
    // Behind the camera the depth is beyond the far plane's.
    EXPECT_GT(camera.projectPoint(camera.position() - forward, viewport).z, 1.0f);
}

TEST(ARCamera, ProjectionMatrixDrawsWherePointsProject) {
    const auto camera = cameraAt({-0.5f, 1.2f, 0.8f}, {-0.5f, -0.3f, 0});
    const CGSize viewport{750, 1624};
    const SCNMatrix4 clipFromWorld = camera.projectionMatrix(viewport) * camera.viewMatrix();
    const SCNVector3 points[] = {{0, 0.75f, -0.3f}, {0.6f, 0.75f, 0.1f}, {-1, 0, -1}};
    for (const auto& p : points) {
        float clip[4];
        for (int row = 0; row < 4; ++row) {
            clip[row] = clipFromWorld.at(row, 0) * p.x + clipFromWorld.at(row, 1) * p.y +
                        clipFromWorld.at(row, 2) * p.z + clipFromWorld.at(row, 3);
        }
        const SCNVector3 s = camera.projectPoint(p, viewport);
        EXPECT_NEAR((clip[0] / clip[3] + 1) * 0.5f * 750, s.x, 0.01f);
        EXPECT_NEAR((1 - clip[1] / clip[3]) * 0.5f * 1624, s.y, 0.01f);
        EXPECT_NEAR((clip[2] / clip[3] + 1) * 0.5f, s.z, 1e-4f);
    }
}

TEST(ARCamera, VerticalFieldOfViewHoldsForAnyViewport) {
    const auto camera = cameraAt({0, 0, 0}, {0, 0, 0});
    const float half = 0.5f * camera.verticalFieldOfView();
    const SCNVector3 top{0, std::tan(half), -1};
    EXPECT_NEAR(camera.projectPoint(top, {375, 812}).y, 0.0f, 1e-3f);
    EXPECT_NEAR(camera.projectPoint(top, {1000, 500}).y, 0.0f, 1e-3f);
    const auto k = camera.intrinsics({375, 812});
    EXPECT_NEAR(k.fy, 406.0 / std::tan(double(half)), 1e-6);
    EXPECT_EQ(k.fx, k.fy);
    EXPECT_EQ(k.cx, 187.5);
    // A viewport without area means the camera's own.
    EXPECT_EQ(camera.projectPoint(top, {0, 0}), camera.projectPoint(top));
}

} // namespace
} // namespace vantri
