#include "hittest/FeatureHitTest.h"

#include "tests/hittest/HitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantri {
namespace {

using testing::cameraAt;
using testing::frameAt;
using testing::HitTestViewTest;
using testing::kScreenCentre;

constexpr float kDegree = 3.14159265358979f / 180.0f;

// Looking down -z from the origin: every product below is exact, so distances on the ray are
// exactly the ones written.
const ScreenRay kAlongMinusZ{{0, 0, 0}, {0, 0, -1}};

// A point `distance` along -z, turned `degrees` off the ray about y.
SCNVector3 offAxis(float degrees, float distance) {
    return {distance * std::sin(degrees * kDegree), 0.0f, -distance * std::cos(degrees * kDegree)};
}

std::vector<FeatureHitTestResult>
worldPositionCone(const ScreenRay& ray, std::vector<SCNVector3> points, int maxResults = 1) {
    return featureHitTest(ray, points, 5.0f, 0.1f, 3.0f, maxResults);
}

TEST(FeatureHitTest, KeepsPointsInsideTheConeAndWithinTheDistancesOnly) {
    struct Case {
        const char* what;
        SCNVector3 point;
        bool kept;
    };
    const Case cases[] = {
        {"on the ray at 1 m", {0, 0, -1}, true},
        {"2.4 degrees off", offAxis(2.4f, 1.0f), true},
        {"2.6 degrees off", offAxis(2.6f, 1.0f), false},
        {"2.4 degrees off the other way", offAxis(-2.4f, 2.0f), true},
        {"exactly 0.1 m", {0, 0, -0.1f}, true},
        {"just short of 0.1 m", {0, 0, -0.0999f}, false},
        {"exactly 3.0 m", {0, 0, -3.0f}, true},
        {"just past 3.0 m", {0, 0, std::nextafter(-3.0f, -4.0f)}, false},
        {"behind the camera", {0, 0, 1}, false},
        {"beside the camera", {1, 0, 0}, false},
    };
    for (const auto& c : cases) {
        const auto results = worldPositionCone(kAlongMinusZ, {c.point});
        EXPECT_EQ(results.size(), c.kept ? 1u : 0u) << c.what;
    }
}

TEST(FeatureHitTest, ProjectsTheFeatureOntoTheRay) {
    const auto onRay = worldPositionCone(kAlongMinusZ, {{0, 0, -1}});
    ASSERT_EQ(onRay.size(), 1u);
    EXPECT_EQ(onRay[0].position, SCNVector3(0, 0, -1));
    EXPECT_EQ(onRay[0].distanceToRayOrigin, 1.0f);
    EXPECT_EQ(onRay[0].featureHit, SCNVector3(0, 0, -1));
    EXPECT_EQ(onRay[0].featureDistanceToHitResult, 0.0f);

    // 2.4 degrees off at 1.5 m from a camera elsewhere: the result is the point of the ray
    // nearest to the feature, not the feature.
    const ScreenRay ray{{0.5f, 1.2f, 0.3f}, {0, 0, -1}};
    const SCNVector3 feature = ray.origin + offAxis(2.4f, 1.5f);
    const auto off = worldPositionCone(ray, {feature});
    ASSERT_EQ(off.size(), 1u);
    const float along = 1.5f * std::cos(2.4f * kDegree);
    const float across = 1.5f * std::sin(2.4f * kDegree);
    EXPECT_NEAR(off[0].position.x, 0.5f, 1e-6f);
    EXPECT_NEAR(off[0].position.y, 1.2f, 1e-6f);
    EXPECT_NEAR(off[0].position.z, 0.3f - along, 1e-6f);
    EXPECT_NEAR(off[0].distanceToRayOrigin, along, 1e-6f);
    EXPECT_EQ(off[0].featureHit, feature);
    EXPECT_NEAR(off[0].featureDistanceToHitResult, across, 1e-6f);
}

TEST(FeatureHitTest, TakesPiRoundedTowardZeroForTheConesHalfAngle) {
    // A full 360-degree cone reaches exactly pi, taken as 3.1415925. A point straight behind
    // the camera has an angle of acos(-1) = 3.1415927, just beyond it.
    const std::vector<SCNVector3> behind{{0, 0, 1}};
    EXPECT_TRUE(featureHitTest(kAlongMinusZ, behind, 360.0f, 0.1f, 3.0f, 1).empty());
    EXPECT_TRUE(featureHitTest(kAlongMinusZ, behind, 1000.0f, 0.1f, 3.0f, 1).empty())
        << "the opening is capped at 360 degrees";
    // Just off straight behind is inside the full cone.
    const std::vector<SCNVector3> nearlyBehind{{0.01f, 0, 1}};
    EXPECT_EQ(featureHitTest(kAlongMinusZ, nearlyBehind, 360.0f, 0.1f, 3.0f, 1).size(), 1u);
}

TEST(FeatureHitTest, KeepsAPointWhoseCosineRoundsPastOne) {
    // Some directions, normalised in single precision, have a dot product with themselves a
    // little above 1; acos of that is NaN, which no comparison drops.
    std::optional<SCNVector3> direction;
    for (int i = 1; i < 200 && !direction; ++i) {
        const SCNVector3 d = SCNVector3(1.0f, 0.37f * i, -2.0f - 0.11f * i).normalized();
        if (d.dot(d.normalized()) > 1.0f) {
            direction = d;
        }
    }
    ASSERT_TRUE(direction) << "no direction found whose cosine rounds past 1";
    ASSERT_TRUE(std::isnan(std::acos(direction->dot(direction->normalized()))));
    const ScreenRay ray{{0, 0, 0}, *direction};
    const auto results = worldPositionCone(ray, {*direction});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].featureHit, *direction);
}

TEST(FeatureHitTest, SortsByDistanceKeepingBufferOrderForTiesAndCutsToMaxResults) {
    // Far more points at one distance than an insertion sort would handle, so an unstable sort
    // would shuffle them.
    std::vector<SCNVector3> points;
    points.push_back({0, 0, -2.0f}); // 0: farthest
    for (int i = 0; i < 60; ++i) {
        const float lateral = 0.001f * static_cast<float>((i * 37) % 60 - 30);
        points.push_back({lateral, 0.0005f * static_cast<float>(i % 7), -1.0f});
    }
    points.push_back({0, 0, -0.5f}); // 61: nearest
    points.push_back({0, 0, -5.0f}); // too far

    const auto all = worldPositionCone(kAlongMinusZ, points, 100);
    ASSERT_EQ(all.size(), 62u);
    EXPECT_EQ(all.front().featureHit, points[61]);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(all[1 + i].featureHit, points[1 + i]) << "tie " << i;
    }
    EXPECT_EQ(all.back().featureHit, points[0]);

    struct Case {
        int maxResults;
        std::size_t count;
    };
    for (const Case c :
         {Case{1, 1}, Case{3, 3}, Case{62, 62}, Case{63, 62}, Case{0, 0}, Case{-1, 0}}) {
        const auto cut = worldPositionCone(kAlongMinusZ, points, c.maxResults);
        ASSERT_EQ(cut.size(), c.count) << c.maxResults;
        if (!cut.empty()) {
            EXPECT_EQ(cut.front().featureHit, points[61]);
        }
    }
}

class FeatureHitTestOnView : public HitTestViewTest {};

TEST_F(FeatureHitTestOnView, NeedsAFrameAndAPointCloud) {
    EXPECT_FALSE(screenRay(view, kScreenCentre));
    EXPECT_TRUE(featureHitTest(view, kScreenCentre, 5, 0.1f, 3, 1).empty());

    show(frameAt(1, cameraAt({0, 1, 0}, {0, 0, 0})));
    EXPECT_TRUE(screenRay(view, kScreenCentre));
    EXPECT_TRUE(featureHitTest(view, kScreenCentre, 5, 0.1f, 3, 1).empty());
}

TEST_F(FeatureHitTestOnView, CastsTheRayFromTheCameraThroughTheScreenPoint) {
    const SCNVector3 eye{0.2f, 1.4f, 0.5f};
    show(frameAt(1, cameraAt(eye, {-0.4f, 0.3f, 0})));
    const ARCamera& camera = view.session()->currentFrame()->camera();

    for (const CGPoint point : {kScreenCentre, CGPoint{20, 30}, CGPoint{360, 790}}) {
        const auto ray = screenRay(view, point);
        ASSERT_TRUE(ray);
        EXPECT_EQ(ray->origin, eye);
        EXPECT_NEAR(ray->direction.length(), 1.0f, 1e-6f);
        // A point along the ray shows up under the same screen point.
        const SCNVector3 onScreen = camera.projectPoint(eye + ray->direction * 2.0f);
        EXPECT_NEAR(onScreen.x, point.x, 1e-2) << point.x;
        EXPECT_NEAR(onScreen.y, point.y, 1e-2) << point.y;
    }

    // Feature points from the frame's cloud, found along that ray.
    const auto ray = *screenRay(view, kScreenCentre);
    const SCNVector3 near = eye + ray.direction * 0.8f;
    const SCNVector3 far = eye + ray.direction * 1.6f;
    source->add(frameAt(2, camera, {}, cloud({far, near, {0, 0, 0}})));
    driver.step();
    const auto results = featureHitTest(view, kScreenCentre, 5, 0.1f, 3, 10);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].featureHit, near);
    EXPECT_EQ(results[1].featureHit, far);
    EXPECT_NEAR(results[0].distanceToRayOrigin, 0.8f, 1e-5f);
}

} // namespace
} // namespace vantri
