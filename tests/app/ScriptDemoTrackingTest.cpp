// The built-in demo's aims played through the simulated tracker and the app's own hit test, with
// no screen: the camera eases from pose to pose as a hand would, and every point the demo places
// must land where its target is, on a detected plane, with tracking normal all the way. This is
// what makes the demo's checks hold when the real application runs it.
#include "app/Script.h"
#include "app/ScriptTargets.h"
#include "app/ScriptTruth.h"
#include "hittest/WorldPosition.h"
#include "platform/foundation/NSBundle.h"

#include "tests/backends/sim/SimTestRig.h"

#include <gtest/gtest.h>

namespace vantri {
namespace {

TEST(ScriptDemoTracking, EveryPlacedPointLandsOnItsTargetAndTheMeasurementsHold) {
    const Script demo =
        *loadScript(NSBundle::mainBundle().resourcePath() / "scripts" / "demo.json").script;
    SimWorld world = testing::livingRoom();
    world.tracking.seed = *demo.seed;
    // Where the room's own camera path starts, looking at the table.
    SCNVector3 position = world.keyframes.front().position;
    SCNVector3 lookAt{0.0f, 0.75f, -0.3f};
    auto camera = std::make_shared<SimLiveCamera>(testing::lookingAt(position, lookAt));
    auto source = std::make_shared<SimTrackingSource>(world, camera);
    testing::ViewRig rig(source);
    rig.run();

    int limitedFrames = 0;
    const auto frame = [&] {
        rig.driver.step();
        const ARCamera& c = rig.frame()->camera();
        // Past the first start-up, tracking must never drop for the demo's moves.
        limitedFrames += rig.driver.now() > 100.0 + world.tracking.initializingDuration + 0.1 &&
                         c.trackingState() != ARTrackingState::normal;
    };

    MeasurementMode mode = MeasurementMode::length;
    std::vector<SCNVector3> targets, measured;
    std::vector<std::pair<double, double>> lengths, areas; // true, measured
    SCNVector3 target = lookAt;
    for (std::size_t i = 0; i < demo.steps.size(); ++i) {
        const ScriptStep& step = demo.steps[i];
        const std::string place = scriptStepPlace(demo, i);
        if (const auto* wait = std::get_if<WaitStep>(&step)) {
            for (int k = 0; k < static_cast<int>(wait->seconds * 60.0 + 0.5); ++k) {
                frame();
            }
        } else if (const auto* aim = std::get_if<AimStep>(&step)) {
            target = *resolveTarget(world, aim->target, aim->inset, nullptr);
            const SCNVector3 fromPosition = position, fromLookAt = lookAt;
            const SCNVector3 toPosition = aim->from.value_or(position);
            const int frames = std::max(1, static_cast<int>(aim->seconds * 60.0 + 0.5));
            for (int k = 1; k <= frames; ++k) {
                const float s = static_cast<float>(k) / static_cast<float>(frames);
                const float eased = s * s * (3.0f - 2.0f * s);
                position = fromPosition + (toPosition - fromPosition) * eased;
                lookAt = fromLookAt + (target - fromLookAt) * eased;
                camera->setPose(testing::lookingAt(position, lookAt));
                frame();
            }
        } else if (const auto* tap = std::get_if<TapStep>(&step)) {
            // A tap on the unit tip or on the photo prompt's button places nothing.
            const auto* tapped = std::get_if<ScriptControl>(&tap->target);
            if (!tapped) {
                continue;
            }
            const ScriptControl control = *tapped;
            if (control == ScriptControl::measurement) {
                mode = MeasurementMode::area;
            }
            if (control != ScriptControl::place && control != ScriptControl::finish) {
                continue;
            }
            const WorldPositionResult hit = worldPosition(rig.view, rig.centre());
            ASSERT_TRUE(hit.position) << place;
            EXPECT_TRUE(hit.planeAnchor) << place << ": on a detected plane";
            EXPECT_LT(hit.position->distance(target), 0.003f) << place;
            targets.push_back(target);
            measured.push_back(*hit.position);
            if (mode == MeasurementMode::length && targets.size() == 2) {
                lengths.emplace_back(trueLength(targets[0], targets[1]),
                                     trueLength(measured[0], measured[1]));
                targets.clear();
                measured.clear();
            } else if (control == ScriptControl::finish) {
                areas.emplace_back(trueArea(targets), trueArea(measured));
            }
        }
    }
    EXPECT_EQ(limitedFrames, 0);
    ASSERT_EQ(lengths.size(), 3u);
    for (const auto& [truth, value] : lengths) {
        EXPECT_NEAR(value, truth, 0.01);
    }
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_NEAR(areas[0].second, areas[0].first, areas[0].first * 0.02);
}

} // namespace
} // namespace vantri
