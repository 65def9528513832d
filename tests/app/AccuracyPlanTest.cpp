// The accuracy runs' plans, made from every built-in room's geometry: scripts the runner accepts,
// every aimed point seen from exactly the distance asked for, from where a person could stand.
#include "app/AccuracyPlan.h"
#include "app/ScriptTargets.h"
#include "backends/sim/SimWorldFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace vantri {
namespace {

const std::vector<std::string> kRooms{"living-room", "kitchen", "office", "hall", "garden-deck"};

SimWorld room(const std::string& name) {
    auto load = loadSimWorld(defaultSimWorldPath().parent_path() / (name + ".json"));
    EXPECT_TRUE(load.world) << load.error;
    return std::move(*load.world);
}

TEST(AccuracyPlan, EveryRoomAndDistanceGivesValidScriptsSeenFromTheDistance) {
    for (const auto& name : kRooms) {
        const SimWorld world = room(name);
        for (const double distance : {0.5, 1.0, 2.0, 4.0}) {
            SCOPED_TRACE(name + " at " + std::to_string(distance) + " m");
            const AccuracyPlan plan = planAccuracyRun(world, name + ".json", distance);
            if (distance <= 1.0) {
                EXPECT_FALSE(plan.cases.empty()) << "nothing in reach";
            }
            std::set<std::string> seen;
            for (const auto& c : plan.cases) {
                SCOPED_TRACE(c.what);
                EXPECT_TRUE(seen.insert(c.what).second) << "measured twice";
                EXPECT_TRUE(validateScript(c.script, world).empty());
                EXPECT_LE(c.firstStep, c.lastStep);
                EXPECT_LT(c.lastStep, c.script.steps.size());
                ASSERT_EQ(c.points.size(), c.kind == MeasurementMode::length ? 2u : 4u);
                EXPECT_GT(c.truth, 0.0);
                EXPECT_NEAR(c.centre.distance(c.standpoint), distance, 1e-3);
                EXPECT_EQ(standpointProblem(world, c.standpoint), "");
                for (const auto& point : c.points) {
                    // Nothing stands between the camera and any corner.
                    const float far = point.distance(c.standpoint);
                    const auto hit =
                        world.raycast(c.standpoint, (point - c.standpoint).normalized(), far + 1);
                    ASSERT_TRUE(hit);
                    EXPECT_NEAR(hit->distance, far, 0.01);
                }
                // The person stays where they stand and turns the phone from corner to corner.
                for (const auto& step : c.script.steps) {
                    if (const auto* aim = std::get_if<AimStep>(&step)) {
                        ASSERT_TRUE(aim->from);
                        EXPECT_EQ(*aim->from, c.standpoint);
                    }
                }
            }
            for (const auto& skip : plan.skipped) {
                EXPECT_FALSE(skip.why.empty()) << skip.what;
                EXPECT_EQ(seen.count(skip.what), 0u) << skip.what;
            }
        }
    }
}

TEST(AccuracyPlan, TurnsStayWellBelowTheExcessiveMotionTurnRate) {
    const SimWorld world = room("living-room");
    const AccuracyPlan plan = planAccuracyRun(world, "living-room.json", 0.5);
    ASSERT_FALSE(plan.cases.empty());
    for (const auto& c : plan.cases) {
        SCNVector3 looking = c.points.front();
        for (const auto& step : c.script.steps) {
            if (const auto* aim = std::get_if<AimStep>(&step)) {
                const SCNVector3 to = *resolveTarget(world, aim->target, aim->inset, nullptr);
                const SCNVector3 a = (looking - c.standpoint).normalized();
                const SCNVector3 b = (to - c.standpoint).normalized();
                const double turn = std::acos(std::clamp(a.dot(b), -1.0f, 1.0f));
                if (aim->seconds > 0) {
                    // An eased move peaks at 1.875 times its average rate.
                    EXPECT_LT(1.875 * turn / aim->seconds, world.tracking.excessiveMotionTurnRate);
                } else {
                    EXPECT_NEAR(turn, 0.0, 1e-3) << "only the start is a jump";
                }
                looking = to;
            }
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
