#include "backends/sim/SimTrackingSource.h"

#include "tests/backends/sim/SimTestRig.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vantri {
namespace {

using testing::livingRoom;
using testing::lookingAt;
using testing::ViewRig;

constexpr double kStep = 1.0 / 30.0;
const SCNVector3 kTableCentre{0, 0.75f, -0.3f};
// Straight above the middle of the table, looking down: everything in view is wood or paper.
const SimPose kAboveTable{{0, 1.6f, -0.3f}, {-1.5707963f, 0, 0}};
// A little over a metre from the plain white part of the back wall, looking straight at it.
const SimPose kFacingWhiteWall = lookingAt({-1.0f, 1.4f, -0.8f}, {-1.0f, 1.4f, -2.0f});

// The surface the source stands an anchor for, by name; "" for none.
std::string surfaceOf(const SimTrackingSource& source, const ARAnchorRef& anchor) {
    const SimSurface* s = source.surfaceForAnchor(anchor->identifier());
    return s ? s->name : "";
}

ARAnchorRef anchorOn(const SimTrackingSource& source, const ARFrame& frame, const char* name) {
    for (const auto& anchor : frame.anchors()) {
        if (surfaceOf(source, anchor) == name) {
            return anchor;
        }
    }
    return nullptr;
}

// Where a ray from `eye` first meets the room.
std::optional<std::pair<std::string, SCNVector3>>
trueHit(const SimWorld& world, const SCNVector3& eye, const SCNVector3& direction) {
    const auto hit = world.raycast(eye, direction, 100.0f);
    if (!hit) {
        return std::nullopt;
    }
    return std::pair{world.surfaces[hit->surface].name, eye + direction * hit->distance};
}

SCNVector3 forwardOf(const SCNMatrix4& cameraToWorld) {
    return SCNVector3{-cameraToWorld.at(0, 2), -cameraToWorld.at(1, 2), -cameraToWorld.at(2, 2)}
        .normalized();
}

struct TrackedView {
    std::shared_ptr<SimLiveCamera> camera;
    std::shared_ptr<SimTrackingSource> source;
    ViewRig rig;

    explicit TrackedView(SimPose start, SimWorld world = livingRoom())
        : camera(std::make_shared<SimLiveCamera>(start)),
          source(std::make_shared<SimTrackingSource>(std::move(world), camera)), rig(source) {}

    std::pair<ARTrackingState, ARTrackingStateReason> state() const {
        const ARCamera& c = rig.frame()->camera();
        return {c.trackingState(), c.trackingStateReason()};
    }
};

const std::pair kNormal{ARTrackingState::normal, ARTrackingStateReason::none};
std::pair<ARTrackingState, ARTrackingStateReason> limited(ARTrackingStateReason reason) {
    return {ARTrackingState::limited, reason};
}

// ---------------------------------------------------------------------------------------------
// Ground truth

// Follows the living room's camera path and, on every frame whose centre ray lands on the
// detected table top, compares the view's hit test and unprojection with the true point there.
// `fromTrueCamera` takes the ray from where the camera really is; otherwise from where the
// tracker reports it, so that only the plane and the ray arithmetic are under test.
int checkCentreHitsOnTheTable(const SimWorld& world, bool fromTrueCamera) {
    auto source = std::make_shared<SimTrackingSource>(world);
    ViewRig rig(source);
    rig.run();
    int checked = 0;
    for (int i = 0; i < 16 * 30; ++i) {
        rig.driver.step(kStep);
        const ARFrameRef frame = rig.frame();
        const ARAnchorRef table = anchorOn(*source, *frame, "table.top");
        const SCNMatrix4 camera =
            fromTrueCamera ? source->truePose()->transform() : frame->camera().transform();
        const auto truth = trueHit(world, camera.translation(), forwardOf(camera));
        if (!table || !truth || truth->first != "table.top") {
            continue;
        }
        ++checked;
        const auto hits =
            rig.view.hitTest(rig.centre(), ARHitTestResultTypeExistingPlaneUsingExtent);
        if (hits.empty()) {
            ADD_FAILURE() << "no hit at " << frame->timestamp();
            continue;
        }
        EXPECT_EQ(hits[0].anchor->identifier(), table->identifier());
        EXPECT_LT(hits[0].worldTransform.translation().distance(truth->second), 0.001f)
            << "at " << frame->timestamp();

        // The same point from the ray towards the far plane, met with the table's height.
        const SCNVector3 eye = frame->camera().position();
        const SCNVector3 far = rig.view.unprojectPoint(
            {static_cast<float>(rig.centre().x), static_cast<float>(rig.centre().y), 1.0f});
        const float t = (0.75f - eye.y) / (far.y - eye.y);
        EXPECT_LT((eye + (far - eye) * t).distance(truth->second), 0.001f)
            << "at " << frame->timestamp();
    }
    return checked;
}

TEST(SimTracking, CentreOfTheScreenMeetsTheTableTopWithinAMillimetre) {
    // The reported pose jitters by design, so the hit is compared with the true point under
    // the ray the tracker reports...
    EXPECT_GT(checkCentreHitsOnTheTable(livingRoom(), false), 100);
    // ...and, with the jitter off, with the true point under the true centre of the picture.
    SimWorld steady = livingRoom();
    steady.tracking.positionNoise = 0.0f;
    steady.tracking.rotationNoise = 0.0f;
    EXPECT_GT(checkCentreHitsOnTheTable(steady, true), 100);
}

// ---------------------------------------------------------------------------------------------
// Plane anchors

struct AnchorEvent {
    enum Kind { add, update, remove } kind;
    ARAnchorRef anchor;
};

struct AnchorLog final : ARSCNViewDelegate {
    std::vector<AnchorEvent> events;
    void rendererDidAddNode(ARSCNView&, const std::shared_ptr<SCNNode>&,
                            const ARAnchorRef& a) override {
        events.push_back({AnchorEvent::add, a});
    }
    void rendererDidUpdateNode(ARSCNView&, const std::shared_ptr<SCNNode>&,
                               const ARAnchorRef& a) override {
        events.push_back({AnchorEvent::update, a});
    }
    void rendererDidRemoveNode(ARSCNView&, const std::shared_ptr<SCNNode>&,
                               const ARAnchorRef& a) override {
        events.push_back({AnchorEvent::remove, a});
    }
};

// The anchor's rectangle in the world lies on its surface, at the surface's exact height.
void expectOnItsSurface(const ARPlaneAnchor& plane, const SimSurface& surface) {
    const SCNMatrix4& m = plane.transform();
    EXPECT_EQ(m.at(1, 3), surface.center.y) << surface.name;
    for (const float sx : {-0.5f, 0.5f}) {
        for (const float sz : {-0.5f, 0.5f}) {
            const SCNVector3 local{plane.center().x + sx * plane.extent().x, 0,
                                   plane.center().z + sz * plane.extent().z};
            const SCNVector3 world = m.transformPoint(local) - surface.center;
            EXPECT_LE(std::fabs(world.dot(surface.u)), surface.halfU + 1e-4f) << surface.name;
            EXPECT_LE(std::fabs(world.dot(surface.v)), surface.halfV + 1e-4f) << surface.name;
            EXPECT_NEAR(world.dot(surface.normal), 0.0f, 1e-5f) << surface.name;
        }
    }
}

TEST(SimTracking, PlanesGrowAsTheCameraPansAndGoWithRemoveExistingAnchors) {
    auto source = std::make_shared<SimTrackingSource>(livingRoom());
    ViewRig rig(source);
    auto log = std::make_shared<AnchorLog>();
    rig.view.setDelegate(log);
    rig.run();
    rig.driver.stepFrames(16 * 30, kStep);

    std::map<ARAnchorIdentifier, std::shared_ptr<const ARPlaneAnchor>> latest;
    std::map<std::string, int> growths;
    for (const AnchorEvent& e : log->events) {
        const auto plane = std::dynamic_pointer_cast<const ARPlaneAnchor>(e.anchor);
        ASSERT_TRUE(plane);
        const SimSurface* surface = source->surfaceForAnchor(plane->identifier());
        ASSERT_TRUE(surface);
        ASSERT_NE(e.kind, AnchorEvent::remove);
        const auto before = latest.find(plane->identifier());
        ASSERT_EQ(e.kind == AnchorEvent::add, before == latest.end())
            << "added once, then only updated: " << surface->name;
        if (before != latest.end()) {
            const ARPlaneAnchor& old = *before->second;
            EXPECT_GE(plane->extent().x, old.extent().x) << surface->name;
            EXPECT_GE(plane->extent().z, old.extent().z) << surface->name;
            EXPECT_EQ(plane->transform(), old.transform()) << "anchors stay where found";
            growths[surface->name] +=
                plane->extent().x * plane->extent().z > old.extent().x * old.extent().z;
        }
        expectOnItsSurface(*plane, *surface);
        latest[plane->identifier()] = plane;
    }
    std::set<std::string> found;
    for (const auto& [id, plane] : latest) {
        found.insert(surfaceOf(*source, plane));
    }
    EXPECT_TRUE(found.count("table.top"));
    EXPECT_TRUE(found.count("floor"));
    EXPECT_GT(growths["table.top"], 2);
    EXPECT_GT(growths["floor"], 2);
    EXPECT_EQ(rig.frame()->anchors().size(), latest.size());

    // A run that removes existing anchors reports every one as removed at its next frame, and
    // what is found again later comes back under new identifiers.
    log->events.clear();
    rig.run(ARSessionRunOptionRemoveExistingAnchors);
    rig.driver.step(kStep);
    EXPECT_TRUE(rig.frame()->anchors().empty());
    ASSERT_EQ(log->events.size(), latest.size());
    for (const AnchorEvent& e : log->events) {
        EXPECT_EQ(e.kind, AnchorEvent::remove);
        EXPECT_TRUE(latest.count(e.anchor->identifier()));
    }
    rig.driver.stepFrames(3 * 30, kStep);
    ASSERT_FALSE(rig.frame()->anchors().empty());
    for (const auto& anchor : rig.frame()->anchors()) {
        EXPECT_FALSE(latest.count(anchor->identifier()));
    }
}

// ---------------------------------------------------------------------------------------------
// Feature points

// Each point lies where a ray from the true camera first meets a textured surface, off along
// that ray by no more than the stated depth noise (cut off at four standard deviations).
void expectOnVisibleTexturedSurfaces(const SimTrackingSource& source, const ARPointCloud& cloud,
                                     std::map<std::string, int>* perSurface = nullptr) {
    const SimWorld& world = source.world();
    const SCNVector3 eye = source.truePose()->position;
    for (const SCNVector3& p : cloud.points()) {
        const float measured = p.distance(eye);
        const auto hit = world.raycast(eye, (p - eye).normalized(), 100.0f);
        ASSERT_TRUE(hit);
        const SimSurface& s = world.surfaces[hit->surface];
        const float allowed = 4.0f * world.tracking.featureNoise * hit->distance * hit->distance;
        EXPECT_LE(std::fabs(measured - hit->distance), allowed + 1e-5f) << s.name << " " << p;
        EXPECT_GT(featureDensity(s.texture), 0.0f) << s.name;
        if (perSurface) {
            ++(*perSurface)[s.name];
        }
    }
}

TEST(SimTracking, FeaturePointsLieOnVisibleTexturedSurfaces) {
    auto source = std::make_shared<SimTrackingSource>(livingRoom());
    ViewRig rig(source);
    rig.run();
    std::map<std::string, int> perSurface;
    std::size_t checked = 0;
    for (int i = 1; i <= 16 * 30; ++i) {
        rig.driver.step(kStep);
        if (i % 15 == 0) {
            const auto& cloud = rig.frame()->rawFeaturePoints();
            ASSERT_TRUE(cloud);
            EXPECT_LE(cloud->count(), 500u);
            expectOnVisibleTexturedSurfaces(*source, *cloud, &perSurface);
            checked += cloud->count();
        }
    }
    EXPECT_GT(checked, 5000u);
    EXPECT_GT(perSurface["table.top"], 100);
    EXPECT_GT(perSurface["floor"], 100);
    EXPECT_GT(perSurface["rug"], 100);
    EXPECT_EQ(perSurface["white wall area"], 0);
}

TEST(SimTracking, NothingFromTheFloorHiddenUnderTheTable) {
    TrackedView t(kAboveTable);
    t.rig.run();
    for (int i = 0; i < 10; ++i) {
        t.rig.driver.step(kStep);
        const auto& cloud = *t.rig.frame()->rawFeaturePoints();
        ASSERT_EQ(cloud.count(), 500u);
        expectOnVisibleTexturedSurfaces(*t.source, cloud);
        for (const SCNVector3& p : cloud.points()) {
            const bool belowTheTop = p.y < 0.7f;
            const bool underTheTable = std::fabs(p.x) < 0.59f && p.z > -0.69f && p.z < 0.09f;
            EXPECT_FALSE(belowTheTop && underTheTable) << p;
        }
    }
}

TEST(SimTracking, ThePlainWhiteWallGivesNoPointsAndTooFewFeatures) {
    TrackedView t(lookingAt({0, 1.45f, 1.1f}, kTableCentre));
    t.rig.run();
    t.rig.driver.stepFrames(30, kStep);
    ASSERT_EQ(t.state(), kNormal);

    t.camera->setPose(kFacingWhiteWall);
    t.rig.driver.stepFrames(10, kStep);
    EXPECT_EQ(t.state(), limited(ARTrackingStateReason::insufficientFeatures));
    const auto& cloud = *t.rig.frame()->rawFeaturePoints();
    EXPECT_LT(cloud.count(), 500u) << "a blank view gives few points, not an endless search";
    std::map<std::string, int> perSurface;
    expectOnVisibleTexturedSurfaces(*t.source, cloud, &perSurface);
    EXPECT_EQ(perSurface.size(), 1u);
    EXPECT_GT(perSurface["back wall"], 0) << "the painted wall around the white area";
    // None from the white area, nor from the wall behind it.
    for (const SCNVector3& p : cloud.points()) {
        EXPECT_FALSE(p.x > -1.6f && p.x < -0.4f && p.y > 0.95f && p.y < 1.85f) << p;
    }
}

TEST(SimTracking, FeaturePointBudgetsAreKept) {
    for (const int budget : kFeaturePointPresets) {
        SCOPED_TRACE(budget);
        SimWorld world = livingRoom();
        world.tracking.featurePoints = budget;
        TrackedView t(kAboveTable, world);
        t.rig.run();
        t.rig.driver.stepFrames(2, kStep);
        const auto& cloud = t.rig.frame()->rawFeaturePoints();
        if (budget == 0) {
            EXPECT_FALSE(cloud) << "no point cloud at all";
            continue;
        }
        ASSERT_TRUE(cloud);
        // A view full of wood: every budget is met exactly.
        EXPECT_EQ(cloud->count(), static_cast<std::size_t>(budget));
        EXPECT_EQ(cloud->identifiers().size(), cloud->count());
    }
}

TEST(SimTracking, LargeSurfacesCostNoMemoryUntilTheyAreSeen) {
    const auto peakKilobytes = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    // Two thousand square kilometres of wood under the floor, out of sight.
    SimWorld world = livingRoom();
    for (int i = 0; i < 2000; ++i) {
        SimSurface s;
        s.name = "basement " + std::to_string(i);
        s.center = {0, -1.0f - 0.001f * static_cast<float>(i), 0};
        s.u = {1, 0, 0};
        s.v = {0, 0, -1};
        s.halfU = s.halfV = 500.0f;
        s.texture = SimTexture::wood;
        world.surfaces.push_back(s);
    }
    const long before = peakKilobytes();
    auto source = std::make_shared<SimTrackingSource>(std::move(world));
    ViewRig rig(source);
    rig.run();
    rig.driver.stepFrames(40, kStep);
    EXPECT_LT(peakKilobytes() - before, 64 * 1024);
    EXPECT_TRUE(anchorOn(*source, *rig.frame(), "table.top"));
}

// ---------------------------------------------------------------------------------------------
// Tracking states

struct StateLog final : ARSCNViewDelegate {
    std::vector<std::pair<ARTrackingState, ARTrackingStateReason>> changes;
    void sessionCameraDidChangeTrackingState(ARSession&, const ARCamera& camera) override {
        changes.emplace_back(camera.trackingState(), camera.trackingStateReason());
    }
};

TEST(SimTracking, InitialisesFirstAndRelocalisesAfterPauseAndResume) {
    TrackedView t(lookingAt({0, 1.45f, 1.1f}, kTableCentre));
    auto log = std::make_shared<StateLog>();
    t.rig.view.setDelegate(log);
    t.rig.run();
    t.rig.driver.step(kStep);
    EXPECT_EQ(t.state(), limited(ARTrackingStateReason::initializing));
    t.rig.driver.stepFrames(13, kStep); // 0.43 s after the first frame
    EXPECT_EQ(t.state(), limited(ARTrackingStateReason::initializing));
    t.rig.driver.stepFrames(5, kStep);
    EXPECT_EQ(t.state(), kNormal);
    t.rig.driver.stepFrames(30, kStep);
    const ARAnchorRef table = anchorOn(*t.source, *t.rig.frame(), "table.top");
    ASSERT_TRUE(table);

    t.rig.view.session()->pause();
    t.rig.driver.stepFrames(60, kStep);
    t.rig.run(0);
    t.rig.driver.step(kStep);
    EXPECT_EQ(t.state(), limited(ARTrackingStateReason::relocalizing));
    ASSERT_TRUE(anchorOn(*t.source, *t.rig.frame(), "table.top"));
    EXPECT_EQ(anchorOn(*t.source, *t.rig.frame(), "table.top")->identifier(), table->identifier())
        << "a resumed session keeps its planes";
    t.rig.driver.stepFrames(24, kStep);
    EXPECT_EQ(t.state(), kNormal);

    t.rig.run(); // reset: a fresh start initialises again
    t.rig.driver.step(kStep);
    EXPECT_EQ(t.state(), limited(ARTrackingStateReason::initializing));

    EXPECT_EQ(log->changes, (std::vector<std::pair<ARTrackingState, ARTrackingStateReason>>{
                                limited(ARTrackingStateReason::initializing), kNormal,
                                limited(ARTrackingStateReason::relocalizing), kNormal,
                                limited(ARTrackingStateReason::initializing)}));
}

TEST(SimTracking, ExcessiveMotionAboveTheSpeedAndTurnThresholds) {
    struct Case {
        float metresPerSecond;
        float radiansPerSecond;
        bool excessive;
    };
    // The living room's thresholds are 1.5 m/s and 3.5 rad/s.
    for (const Case c : {Case{1.0f, 0, false}, Case{1.4f, 0, false}, Case{1.6f, 0, true},
                         Case{3.0f, 0, true}, Case{0, 3.0f, false}, Case{0, 4.0f, true}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.metresPerSecond << " m/s, " << c.radiansPerSecond << " rad/s");
        TrackedView t(lookingAt({0, 1.45f, 1.1f}, kTableCentre));
        t.rig.run();
        t.rig.driver.stepFrames(30, kStep);
        ASSERT_EQ(t.state(), kNormal);
        for (int i = 0; i < 4; ++i) {
            t.camera->moveBy({c.metresPerSecond * static_cast<float>(kStep), 0, 0});
            t.camera->turnBy(c.radiansPerSecond * static_cast<float>(kStep), 0);
            t.rig.driver.step(kStep);
            EXPECT_EQ(t.state(),
                      c.excessive ? limited(ARTrackingStateReason::excessiveMotion) : kNormal);
        }
        t.rig.driver.step(kStep); // held still again
        EXPECT_EQ(t.state(), kNormal);
    }
}

// ---------------------------------------------------------------------------------------------
// Determinism

std::vector<ARFrameRef> framesAlongThePath(const SimWorld& world, int count) {
    ViewRig rig(std::make_shared<SimTrackingSource>(world));
    rig.run();
    std::vector<ARFrameRef> frames;
    for (int i = 0; i < count; ++i) {
        rig.driver.step(kStep);
        frames.push_back(rig.frame());
    }
    return frames;
}

TEST(SimTracking, TheSameSeedGivesTheSameFramesAndAnotherSeedOtherPoints) {
    const auto first = framesAlongThePath(livingRoom(), 90);
    const auto again = framesAlongThePath(livingRoom(), 90);
    SimWorld reseeded = livingRoom();
    reseeded.tracking.seed += 1;
    const auto other = framesAlongThePath(reseeded, 90);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(first[i]->hasSameContents(*again[i])) << "frame " << i;
        EXPECT_FALSE(*first[i]->rawFeaturePoints() == *other[i]->rawFeaturePoints())
            << "frame " << i;
    }
    ASSERT_FALSE(first.back()->anchors().empty());
    EXPECT_NE(first.back()->anchors()[0]->identifier(), other.back()->anchors()[0]->identifier());
}

} // namespace
} // namespace vantri
