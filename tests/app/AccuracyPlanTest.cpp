// The accuracy runs' plans, made from every built-in room's geometry: scripts the runner accepts,
// every aimed point seen from exactly the distance asked for, from where a person could stand.
#include "app/AccuracyPlan.h"
#include "app/ScriptTargets.h"
#include "backends/sim/SimWorldFile.h"

#include <gtest/gtest.h>

#include <set>

namespace vantri {
namespace {

const std::vector<std::string> kRooms{"living-room", "kitchen", "office", "hall", "garden-deck"};

SimWorld room(const std::string& name) {
    auto load = loadSimWorld(defaultSimWorldPath().parent_path() / (name + ".json"));
    EXPECT_TRUE(load.world) << load.error;
    return std::move(*load.world);
}

TEST(AccuracyPlan, EveryRoomAndDistanceGivesValidScriptsWithStandpointsAtTheDistance) {
    for (const auto& name : kRooms) {
        const SimWorld world = room(name);
        for (const double distance : {0.5, 1.0, 2.0, 4.0}) {
            SCOPED_TRACE(name + " at " + std::to_string(distance) + " m");
            const AccuracyPlan plan = planAccuracyRun(world, name + ".json", distance);
            EXPECT_TRUE(validateScript(plan.script, world).empty());
            if (distance <= 1.0) {
                EXPECT_FALSE(plan.cases.empty()) << "nothing in reach";
            }
            std::size_t after = 0;
            std::set<std::string> seen;
            for (const auto& c : plan.cases) {
                SCOPED_TRACE(c.what);
                EXPECT_TRUE(seen.insert(c.what).second) << "measured twice";
                EXPECT_GE(c.firstStep, after);
                EXPECT_LT(c.lastStep, plan.script.steps.size());
                after = c.lastStep + 1;
                ASSERT_EQ(c.points.size(), c.kind == MeasurementMode::length ? 2u : 4u);
                ASSERT_EQ(c.standpoints.size(), c.points.size());
                EXPECT_GT(c.truth, 0.0);
                for (std::size_t i = 0; i < c.points.size(); ++i) {
                    EXPECT_NEAR(c.points[i].distance(c.standpoints[i]), distance, 1e-3);
                    EXPECT_EQ(standpointProblem(world, c.standpoints[i]), "");
                    // Nothing stands between the camera and the point.
                    const SCNVector3 look = (c.points[i] - c.standpoints[i]).normalized();
                    const auto hit =
                        world.raycast(c.standpoints[i], look, static_cast<float>(distance) + 1);
                    ASSERT_TRUE(hit);
                    EXPECT_NEAR(hit->distance, distance, 0.01);
                }
            }
            for (const auto& skip : plan.skipped) {
                EXPECT_FALSE(skip.why.empty()) << skip.what;
                EXPECT_EQ(seen.count(skip.what), 0u) << skip.what;
            }
        }
    }
}

TEST(AccuracyPlan, MovesStayWellBelowTheExcessiveMotionSpeed) {
    const SimWorld world = room("garden-deck"); // the long walk out to the deck
    const AccuracyPlan plan = planAccuracyRun(world, "garden-deck.json", 1.0);
    SCNVector3 at = world.keyframes.front().position;
    for (const auto& step : plan.script.steps) {
        if (const auto* aim = std::get_if<AimStep>(&step)) {
            ASSERT_TRUE(aim->from);
            // An eased move peaks at 1.875 times its average speed.
            EXPECT_LT(1.875 * at.distance(*aim->from) / aim->seconds,
                      world.tracking.excessiveMotionSpeed);
            EXPECT_LE(aim->seconds, kScriptMaximumAimDuration);
            at = *aim->from;
        }
    }
}

TEST(AccuracyPlan, StandpointProblems) {
    const SimWorld world = room("living-room");
    struct Case {
        SCNVector3 position;
        bool fine;
        const char* why;
    };
    const Case cases[] = {
        {{0.0f, 1.45f, 1.0f}, true, "over the rug, at hand height"},
        {{0.0f, 1.45f, -0.3f}, false, "over the table"},
        {{0.0f, 0.74f, -0.3f}, false, "inside the table top"},
        {{0.0f, 1.45f, 2.1f}, false, "behind the front wall"},
        {{0.0f, 1.45f, 1.9f}, false, "against the front wall"},
        {{0.0f, 2.40f, 1.0f}, false, "out of reach"},
        {{0.0f, 0.10f, 1.0f}, false, "lying on the floor"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(standpointProblem(world, c.position).empty(), c.fine)
            << c.why << ": " << standpointProblem(world, c.position);
    }
}

} // namespace
} // namespace vantri
