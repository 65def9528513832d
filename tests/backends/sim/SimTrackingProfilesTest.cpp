#include "backends/sim/SimTrackingProfiles.h"

#include "backends/sim/SimTrackingSource.h"
#include "tests/backends/sim/SimTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantri {
namespace {

using testing::livingRoom;

constexpr double kStep = 1.0 / 30.0;
constexpr double kPi = 3.14159265358979323846;

SimTrackingParameters profile(const char* name) {
    const auto p = trackingProfile(name);
    if (!p) {
        throw std::runtime_error(std::string("no profile ") + name);
    }
    return *p;
}

// A world whose tracking is `world`'s settings with only one noise source of `name` (or all).
SimWorld withNoise(SimWorld world, const char* name, std::optional<SimNoiseSource> only) {
    world.tracking = withNoiseOf(world.tracking, profile(name));
    if (only) {
        world.tracking = withOnlyNoiseSource(world.tracking, *only);
    }
    return world;
}

// Runs a source over its world's keyframes, frame by frame, to `seconds`; the last frame.
ARFrameRef runFor(SimTrackingSource& source, double seconds) {
    ARWorldTrackingConfiguration configuration;
    configuration.setPlaneDetection(ARPlaneDetection::horizontal);
    source.run(configuration, ARSessionRunOptionResetTracking);
    ARFrameRef last;
    for (double t = 0.0; t <= seconds + 1e-9; t += kStep) {
        last = source.nextFrame(100.0 + t).frame;
    }
    return last;
}

// Every noise field of one source, flattened, so that a test can say which of them are set
// without going through the code under test.
std::vector<double> fieldsOf(const SimTrackingParameters& t, SimNoiseSource source) {
    switch (source) {
    case SimNoiseSource::poseJitter:
        return {t.positionNoise, t.rotationNoise};
    case SimNoiseSource::drift:
        return {t.positionDrift, t.headingDrift};
    case SimNoiseSource::scale:
        return {t.scaleError};
    case SimNoiseSource::featureNoise:
        return {t.featureNoise};
    case SimNoiseSource::planeDetection:
        return {t.planeDetectionArea, t.planeDetectionDelay, t.planeGrowthTime};
    case SimNoiseSource::handTremor:
        return {t.handTremor.position, t.handTremor.rotation};
    }
    return {};
}

float rotationAngle(const SCNMatrix4& a, const SCNMatrix4& b) {
    double trace = 0.0;
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row) {
            trace += double(a.at(row, col)) * b.at(row, col);
        }
    }
    return static_cast<float>(std::acos(std::clamp((trace - 1.0) * 0.5, -1.0, 1.0)));
}

// ---------------------------------------------------------------------------------------------
// The profiles and the sources

TEST(SimTrackingProfiles, NamesProfilesAndSourcesBothWays) {
    const auto names = trackingProfileNames();
    ASSERT_EQ(
        std::vector<std::string_view>(names.begin(), names.end()),
        (std::vector<std::string_view>{"ideal", "depth-phone", "camera-phone", "living-room"}));
    for (const auto name : names) {
        EXPECT_TRUE(trackingProfile(name)) << name;
    }
    for (const char* unknown : {"", "Ideal", "phone", "living-room "}) {
        EXPECT_FALSE(trackingProfile(unknown)) << unknown;
        EXPECT_FALSE(noiseSourceNamed(unknown)) << unknown;
    }
    EXPECT_EQ(trackingProfileNamesText(), "ideal, depth-phone, camera-phone or living-room");
    ASSERT_EQ(allNoiseSources().size(), 6u);
    std::vector<std::string_view> sourceNames;
    for (const SimNoiseSource source : allNoiseSources()) {
        sourceNames.push_back(noiseSourceName(source));
        EXPECT_EQ(noiseSourceNamed(noiseSourceName(source)), source);
    }
    EXPECT_EQ(sourceNames,
              (std::vector<std::string_view>{"pose-jitter", "drift", "scale", "feature-noise",
                                             "plane-detection", "hand-tremor"}));
}

TEST(SimTrackingProfiles, TheLivingRoomKeepsItsNoiseAndTheDepthPhoneErrsLessThanTheCameraPhone) {
    // Today's defaults, and what the living room's file sets besides its seed.
    EXPECT_EQ(profile("living-room"), SimTrackingParameters{});
    SimTrackingParameters room = livingRoom().tracking;
    EXPECT_FALSE(livingRoom().trackingProfile);
    room.seed = SimTrackingParameters{}.seed;
    EXPECT_EQ(room, profile("living-room"));

    const SimTrackingParameters ideal = profile("ideal");
    const SimTrackingParameters depth = profile("depth-phone");
    const SimTrackingParameters camera = profile("camera-phone");
    for (const char* name : {"ideal", "depth-phone", "camera-phone"}) {
        // A profile is noise only: the settings that are not noise are the defaults.
        EXPECT_EQ(withNoiseOf(SimTrackingParameters{}, profile(name)), profile(name)) << name;
    }
    for (const SimNoiseSource source : allNoiseSources()) {
        if (source == SimNoiseSource::planeDetection || source == SimNoiseSource::handTremor) {
            continue;
        }
        for (std::size_t i = 0; i < fieldsOf(ideal, source).size(); ++i) {
            EXPECT_EQ(fieldsOf(ideal, source)[i], 0.0) << noiseSourceName(source);
            EXPECT_LT(0.0, fieldsOf(depth, source)[i]) << noiseSourceName(source);
            EXPECT_LT(fieldsOf(depth, source)[i], fieldsOf(camera, source)[i])
                << noiseSourceName(source);
        }
    }
    // Planes: found at the first look in `ideal`, sooner on the phone that ranges.
    EXPECT_EQ(fieldsOf(ideal, SimNoiseSource::planeDetection), (std::vector<double>{0, 0, 0}));
    EXPECT_LT(depth.planeDetectionArea, camera.planeDetectionArea);
    EXPECT_LT(depth.planeDetectionDelay, camera.planeDetectionDelay);
    EXPECT_LT(depth.planeGrowthTime, camera.planeGrowthTime);
    EXPECT_EQ(ideal.handTremor, (SimHandTremor{0, 0}));
    // The corridor walk's figures, per metre walked and per radian turned.
    EXPECT_NEAR(depth.positionDrift * 19.1, 0.5, 1e-4);
    EXPECT_NEAR(camera.positionDrift * 19.1, 1.5, 1e-4);
    EXPECT_NEAR(depth.headingDrift * 7 * kPi, 0.06, 1e-5);
    EXPECT_NEAR(camera.headingDrift * 7 * kPi, 0.15, 1e-5);
    EXPECT_FLOAT_EQ(camera.scaleError, 0.144f);
}

TEST(SimTrackingProfiles, OnlyOneSourceKeepsThatSourceAndTheSettingsAndZeroesTheRest) {
    SimTrackingParameters camera = profile("camera-phone");
    camera.seed = 42;
    camera.featurePoints = 50;
    camera.maximumPlaneDistance = 2.5f;
    const SimTrackingParameters ideal = profile("ideal");
    for (const SimNoiseSource kept : allNoiseSources()) {
        const SimTrackingParameters only = withOnlyNoiseSource(camera, kept);
        EXPECT_EQ(only.seed, 42u);
        EXPECT_EQ(only.featurePoints, 50);
        EXPECT_EQ(only.maximumPlaneDistance, 2.5f);
        for (const SimNoiseSource source : allNoiseSources()) {
            EXPECT_EQ(fieldsOf(only, source), fieldsOf(source == kept ? camera : ideal, source))
                << "keeping " << noiseSourceName(kept) << ", " << noiseSourceName(source);
        }
        EXPECT_NE(fieldsOf(only, kept), fieldsOf(ideal, kept)) << noiseSourceName(kept);
    }
}

// ---------------------------------------------------------------------------------------------
// What the tracker reports under them

// How far the point farthest from every surface of the world is from the nearest one.
float farthestOffASurface(const SimWorld& world, const ARPointCloud& cloud) {
    float farthest = 0.0f;
    for (const SCNVector3& p : cloud.points()) {
        float nearest = INFINITY;
        for (const SimSurface& s : world.surfaces) {
            const SCNVector3 d = p - s.center;
            if (std::fabs(d.dot(s.u)) <= s.halfU + 1e-3f &&
                std::fabs(d.dot(s.v)) <= s.halfV + 1e-3f) {
                nearest = std::min(nearest, std::fabs(d.dot(s.normal)));
            }
        }
        farthest = std::max(farthest, nearest);
    }
    return farthest;
}

TEST(SimTrackingProfiles, IdealReportsTheTrueCameraThePointsOnTheSurfacesAndPlanesAtOnce) {
    // The living room's own path, which walks round the table.
    SimWorld world = withNoise(livingRoom(), "ideal", std::nullopt);
    world.tracking.initializingDuration = 0.0;
    SimTrackingSource source(world);
    ARWorldTrackingConfiguration configuration;
    configuration.setPlaneDetection(ARPlaneDetection::horizontal);
    source.run(configuration, ARSessionRunOptionResetTracking);
    float farthest = 0.0f;
    for (int i = 0; i < 4 * 30; ++i) {
        const ARFrameRef frame = source.nextFrame(100.0 + i * kStep).frame;
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->camera().transform(), source.truePose()->transform()) << i;
        ASSERT_TRUE(frame->rawFeaturePoints());
        farthest = std::max(farthest, farthestOffASurface(world, *frame->rawFeaturePoints()));
        if (i == 0) {
            // What was seen on the first frame is a plane already.
            EXPECT_FALSE(frame->anchors().empty());
        }
    }
    EXPECT_LT(farthest, 2e-5f); // float arithmetic along the ray, nothing more

    // The living room's depth error, by contrast, takes points millimetres off.
    SimTrackingSource noisy(livingRoom());
    const ARFrameRef frame = runFor(noisy, 2.0);
    EXPECT_GT(farthestOffASurface(livingRoom(), *frame->rawFeaturePoints()), 1e-3f);
}

TEST(SimTrackingProfiles, PlanesComeLaterAndGrowSlowerOnThePhoneThatOnlySees) {
    // The living room's path round the table, with only plane detection's noise of each.
    struct Seen {
        double found = -1.0; // seconds until the table's plane is reported
        float area = 0.0f;   // of its extent two seconds in
    };
    std::map<std::string, Seen> seen;
    for (const char* name : {"ideal", "depth-phone", "camera-phone"}) {
        SimWorld world = withNoise(livingRoom(), name, SimNoiseSource::planeDetection);
        SimTrackingSource source(world);
        ARWorldTrackingConfiguration configuration;
        configuration.setPlaneDetection(ARPlaneDetection::horizontal);
        source.run(configuration, ARSessionRunOptionResetTracking);
        for (int i = 0; i <= 4 * 30; ++i) {
            const ARFrameRef frame = source.nextFrame(100.0 + i * kStep).frame;
            for (const auto& anchor : frame->anchors()) {
                const SimSurface* s = source.surfaceForAnchor(anchor->identifier());
                if (s && s->name == "table.top") {
                    if (seen[name].found < 0.0) {
                        seen[name].found = i * kStep;
                    }
                    const auto& plane = dynamic_cast<const ARPlaneAnchor&>(*anchor);
                    if (i <= 2 * 30) {
                        seen[name].area = plane.extent().x * plane.extent().z;
                    }
                }
            }
        }
        EXPECT_GE(seen[name].found, 0.0) << name;
    }
    // Ideal: as soon as tracking is normal (half a second in), with all that was looked at.
    EXPECT_NEAR(seen["ideal"].found, livingRoom().tracking.initializingDuration, 1.5 * kStep);
    EXPECT_LT(seen["depth-phone"].found, seen["camera-phone"].found);
    EXPECT_GE(seen["camera-phone"].found - seen["ideal"].found,
              profile("camera-phone").planeDetectionDelay);
    EXPECT_GE(seen["ideal"].area, seen["depth-phone"].area);
    EXPECT_GT(seen["depth-phone"].area, seen["camera-phone"].area);
}

// A long wooden floor walked straight along for 20 m at eye height, looking ahead and down.
SimWorld corridor() {
    SimWorld world;
    world.name = "corridor";
    SimSurface floor;
    floor.name = "floor";
    floor.center = {0, 0, -10};
    floor.v = {0, 0, -1};
    floor.halfU = 2.0f;
    floor.halfV = 16.0f;
    floor.texture = SimTexture::wood;
    world.surfaces.push_back(floor);
    world.keyframes = {
        {0.0, {0, 1.5f, 0}, simLookAtAngles({0, 1.5f, 0}, {0, 0, -2})},
        {30.0, {0, 1.5f, -20}, simLookAtAngles({0, 1.5f, -20}, {0, 0, -22})},
    };
    world.tracking.featurePoints = 20;
    return world;
}

TEST(SimTrackingProfiles, DriftGrowsWithThePathWalkedAndMovesThePointsWithTheCamera) {
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        std::map<std::string, float> endError;
        for (const char* name : {"depth-phone", "camera-phone"}) {
            SimWorld world = withNoise(corridor(), name, SimNoiseSource::drift);
            world.tracking.seed = seed;
            SimTrackingSource source(world);
            const ARFrameRef frame = runFor(source, 30.0);
            const SCNVector3 truth = source.truePose()->position;
            const SCNVector3 shift = frame->camera().position() - truth;
            endError[name] = shift.length();
            EXPECT_NEAR(source.drift()->walked, 20.0, 0.01);
            // The per-metre rate of the profile, from half to one and a half times it.
            const float rate = world.tracking.positionDrift * 20.0f;
            EXPECT_GE(endError[name], 0.5f * rate - 1e-3f) << name << " seed " << seed;
            EXPECT_LE(endError[name], 1.5f * rate + 1e-3f) << name << " seed " << seed;
            // Points are reported in the same drifted frame: the same rays without drift meet
            // the floor where the points lie, less the camera's shift.
            SimWorld still = withNoise(corridor(), "ideal", std::nullopt);
            still.tracking.seed = seed;
            SimTrackingSource ideal(still);
            const ARFrameRef idealFrame = runFor(ideal, 30.0);
            const auto& truePoints = idealFrame->rawFeaturePoints()->points();
            const auto& points = frame->rawFeaturePoints()->points();
            ASSERT_EQ(points.size(), truePoints.size());
            ASSERT_GT(points.size(), 0u);
            for (std::size_t i = 0; i < points.size(); ++i) {
                EXPECT_LT((points[i] - shift).distance(truePoints[i]), 1e-3f)
                    << name << " seed " << seed;
            }
        }
        // Camera-phone: 0.8 to 2.4 m after 20 m, the depth phone a third of that.
        EXPECT_LT(endError["depth-phone"], endError["camera-phone"]) << "seed " << seed;
        EXPECT_GT(endError["camera-phone"], 0.75f) << "seed " << seed;
        EXPECT_LT(endError["camera-phone"], 2.4f) << "seed " << seed;
    }
}

TEST(SimTrackingProfiles, HeadingErrorGrowsWithTheTurnsAndTurnsAboutWhereTheSessionBegan) {
    // Three and a half turns on the spot, a sixth of a turn each 0.6 s, in the living room.
    SimWorld room = livingRoom();
    room.loop = false;
    room.keyframes.clear();
    for (int i = 0; i <= 21; ++i) {
        room.keyframes.push_back(
            {0.6 * i, {0, 1.4f, 0.5f}, {-0.3f, static_cast<float>(i * kPi / 3), 0}});
    }
    room.tracking.featurePoints = 0;
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        std::map<std::string, float> headingError;
        for (const char* name : {"depth-phone", "camera-phone"}) {
            SimWorld world = withNoise(room, name, SimNoiseSource::drift);
            world.tracking.seed = seed;
            SimTrackingSource source(world);
            const ARFrameRef frame = runFor(source, 13.0);
            const SCNMatrix4 truth = source.truePose()->transform();
            headingError[name] = rotationAngle(frame->camera().transform(), truth);
            EXPECT_NEAR(source.drift()->turned, 7 * kPi, 0.01);
            const float perTurn = world.tracking.headingDrift * 7 * float(kPi);
            EXPECT_GE(headingError[name], 0.5f * perTurn - 1e-3f) << name << " seed " << seed;
            EXPECT_LE(headingError[name], 1.5f * perTurn + 1e-3f) << name << " seed " << seed;
            // Turning on the spot where it began moves nothing.
            EXPECT_LT(frame->camera().position().distance(truth.translation()), 1e-4f);
        }
        EXPECT_LT(headingError["depth-phone"], headingError["camera-phone"]) << "seed " << seed;
    }
}

TEST(SimTrackingProfiles, TheScaleErrorStretchesPointsAndPlanesAlike) {
    // Still, above the table looking down at it and the floor around.
    SimWorld room = livingRoom();
    room.loop = false;
    room.keyframes = {
        {0.0, {0.2f, 1.6f, 0.4f}, simLookAtAngles({0.2f, 1.6f, 0.4f}, {0, 0.75f, -0.3f})}};
    std::vector<float> scales;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        room.tracking.seed = seed;
        SimTrackingSource scaled(withNoise(room, "camera-phone", SimNoiseSource::scale));
        SimTrackingSource ideal(withNoise(room, "ideal", std::nullopt));
        const ARFrameRef truth = runFor(ideal, 1.0);
        const ARFrameRef frame = runFor(scaled, 1.0);
        const float s = scaled.drift()->scale;
        scales.push_back(s);
        EXPECT_GE(s, 1.0f - 0.144f);
        EXPECT_LE(s, 1.0f + 0.144f);
        // The same rays, so the same points in the same order, each pair s times as far apart.
        const auto& a = truth->rawFeaturePoints()->points();
        const auto& b = frame->rawFeaturePoints()->points();
        ASSERT_EQ(a.size(), b.size());
        ASSERT_GT(a.size(), 100u);
        for (std::size_t i = 0; i + 1 < a.size(); i += 7) {
            const std::size_t j = a.size() - 1 - i;
            EXPECT_NEAR(b[i].distance(b[j]), s * a[i].distance(a[j]),
                        2e-5f * (1 + a[i].distance(a[j])));
        }
        // The camera is where the session began: it stays where it is, as on the true pose.
        EXPECT_LT(frame->camera().position().distance(truth->camera().position()), 1e-5f);
        // The table's plane, found in the stretched frame, is stretched as much.
        ASSERT_EQ(frame->anchors().size(), truth->anchors().size());
        ASSERT_FALSE(frame->anchors().empty());
        for (std::size_t i = 0; i < frame->anchors().size(); ++i) {
            const auto* planeA = dynamic_cast<const ARPlaneAnchor*>(truth->anchors()[i].get());
            const auto* planeB = dynamic_cast<const ARPlaneAnchor*>(frame->anchors()[i].get());
            ASSERT_TRUE(planeA && planeB);
            EXPECT_NEAR(planeB->extent().x, s * planeA->extent().x, 1e-5f);
            EXPECT_NEAR(planeB->extent().z, s * planeA->extent().z, 1e-5f);
            const SCNVector3 eye = truth->camera().position();
            EXPECT_NEAR(planeB->transform().translation().distance(eye),
                        s * planeA->transform().translation().distance(eye), 1e-5f);
        }
    }
    // Sessions differ: mostly a few per cent, now and then more.
    float largest = 0.0f;
    for (const float s : scales) {
        largest = std::max(largest, std::fabs(s - 1.0f));
    }
    EXPECT_GT(largest, 0.02f);
    EXPECT_NE(scales.front(), scales.back());
}

} // namespace
} // namespace vantri
