// The rooms that ship with the app: each loads, holds the surfaces a measuring script aims at at
// their true sizes, starts with the camera somewhere it can track, and lets the tracker find the
// horizontal surfaces that are measured.
#include "backends/sim/SimTrackingSource.h"
#include "backends/sim/SimWorldFile.h"

#include "tests/backends/sim/SimTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantri {
namespace {

using testing::lookingAt;
using testing::ViewRig;

constexpr double kStep = 1.0 / 30.0;

std::filesystem::path worldsFolder() {
    return defaultSimWorldPath().parent_path();
}

SimWorld loadBuiltIn(const std::string& file) {
    const SimWorldLoad load = loadSimWorld(worldsFolder() / file);
    if (!load.world) {
        throw std::runtime_error(file + " does not load: " + load.error);
    }
    return *load.world;
}

// A surface a script measures: its size along u and v and, for one that faces up, its height.
struct Target {
    const char* surface;
    float width;
    float height;
    std::optional<float> level;
};

struct Room {
    const char* file;
    std::vector<Target> targets;
    // The horizontal target the tracker is asked to find, and the side it is looked at from.
    const char* planeTarget;
    SCNVector3 viewDirection;
};

const std::vector<Room>& rooms() {
    static const std::vector<Room> all{
        {"living-room.json",
         {{"floor", 5.0f, 4.0f, 0.0f},
          {"table.top", 1.2f, 0.8f, 0.75f},
          {"rug", 2.0f, 1.4f, 0.005f},
          {"book.top", 0.24f, 0.17f, 0.78f}},
         "table.top",
         {0.0f, 1.0f, 1.5f}},
        {"kitchen.json",
         {{"floor", 4.0f, 3.5f, 0.0f},
          {"counter.top", 2.8f, 0.6f, 0.9f},
          {"island.top", 1.6f, 0.9f, 0.9f},
          {"chopping board.top", 0.45f, 0.3f, 0.92f},
          {"fridge.front", 0.7f, 1.8f, std::nullopt},
          {"wall cabinets.front", 2.8f, 0.7f, std::nullopt},
          {"back wall", 4.0f, 2.6f, std::nullopt}},
         "island.top",
         {0.0f, 1.0f, 1.2f}},
        {"office.json",
         {{"floor", 6.0f, 5.0f, 0.0f},
          {"desk 1.top", 1.6f, 0.8f, 0.74f},
          {"desk 2.top", 1.6f, 0.8f, 0.74f},
          {"notepad.top", 0.21f, 0.297f, 0.75f},
          {"whiteboard", 2.4f, 1.2f, std::nullopt},
          {"monitor.front", 0.6f, 0.36f, std::nullopt},
          {"left wall", 5.0f, 2.7f, std::nullopt}},
         "desk 1.top",
         {0.3f, 1.0f, 1.2f}},
        {"hall.json",
         {{"floor", 30.0f, 50.0f, 0.0f},
          {"crate 1.top", 1.2f, 1.0f, 0.8f},
          {"crate 2.top", 1.2f, 1.0f, 0.8f},
          {"pillar 1.front", 0.6f, 8.0f, std::nullopt},
          {"pillar 8.left", 0.6f, 8.0f, std::nullopt},
          {"back wall", 30.0f, 8.0f, std::nullopt}},
         "crate 1.top",
         {0.0f, 1.0f, 1.0f}},
        {"garden-deck.json",
         {{"deck.top", 12.0f, 10.0f, 0.3f},
          {"table.top", 1.6f, 0.9f, 1.04f},
          {"planter.top", 1.2f, 0.5f, 0.9f},
          {"bench.top", 1.8f, 0.4f, 0.75f},
          {"planter.front", 1.2f, 0.6f, std::nullopt},
          {"fence", 12.0f, 1.8f, std::nullopt}},
         "table.top",
         {-0.5f, 1.0f, 1.0f}},
    };
    return all;
}

TEST(BuiltInWorlds, EveryWorldInTheFolderLoadsAndEveryRoomIsThere) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(worldsFolder())) {
        if (entry.path().extension() == ".json") {
            const std::string file = entry.path().filename().string();
            files.insert(file);
            const SimWorldLoad load = loadSimWorld(entry.path());
            EXPECT_TRUE(load.world) << load.error;
        }
    }
    for (const Room& room : rooms()) {
        EXPECT_TRUE(files.count(room.file)) << room.file << " is missing";
    }
}

TEST(BuiltInWorlds, TheSurfacesAScriptAimsAtHaveTheirTrueSizes) {
    for (const Room& room : rooms()) {
        SCOPED_TRACE(room.file);
        const SimWorld world = loadBuiltIn(room.file);
        for (const Target& t : room.targets) {
            SCOPED_TRACE(t.surface);
            const SimSurface* s = world.surface(t.surface);
            if (!s) {
                ADD_FAILURE() << "no surface named " << t.surface;
                continue;
            }
            EXPECT_NEAR(s->width(), t.width, 1e-5f);
            EXPECT_NEAR(s->height(), t.height, 1e-5f);
            if (t.level) {
                EXPECT_EQ(s->normal, (SCNVector3{0, 1, 0}));
                EXPECT_EQ(s->center.y, *t.level); // exactly: box faces are placed in double
                EXPECT_TRUE(s->isDetectablePlane());
            } else {
                EXPECT_FLOAT_EQ(s->normal.y, 0.0f);
            }
        }
    }
}

// The session starts with the camera at eye height over something it can track: after a couple
// of seconds on the world's own path, tracking is normal.
TEST(BuiltInWorlds, TheStartingViewTracks) {
    for (const Room& room : rooms()) {
        SCOPED_TRACE(room.file);
        const SimWorld world = loadBuiltIn(room.file);
        const SimKeyframe& start = world.keyframes.front();
        const auto below = world.raycast(start.position, {0, -1, 0}, 10.0f);
        EXPECT_TRUE(below && below->distance > 1.2f && below->distance < 1.9f)
            << "the camera does not start at eye height over the floor";

        auto source = std::make_shared<SimTrackingSource>(world);
        ViewRig rig(source);
        rig.run();
        rig.driver.stepFrames(2 * 30, kStep);
        EXPECT_EQ(rig.frame()->camera().trackingState(), ARTrackingState::normal);
    }
}

// Looked at from 1.5 m, the measured horizontal surface becomes a plane within a few seconds,
// at its true height: on the garden deck, 70 m from where the session started.
TEST(BuiltInWorlds, AMeasuredSurfaceSeenFromOneAndAHalfMetresBecomesAPlane) {
    for (const Room& room : rooms()) {
        SCOPED_TRACE(room.file);
        const SimWorld world = loadBuiltIn(room.file);
        const SimSurface* target = world.surface(room.planeTarget);
        if (!target) {
            ADD_FAILURE() << "no surface named " << room.planeTarget;
            continue;
        }
        const SCNVector3 eye = target->center + room.viewDirection.normalized() * 1.5f;
        auto camera = std::make_shared<SimLiveCamera>(lookingAt(eye, target->center));
        auto source = std::make_shared<SimTrackingSource>(world, camera);
        ViewRig rig(source);
        rig.run();

        ARAnchorRef found;
        for (int i = 0; i < 4 * 30 && !found; ++i) {
            rig.driver.step(kStep);
            for (const auto& anchor : rig.frame()->anchors()) {
                const SimSurface* s = source->surfaceForAnchor(anchor->identifier());
                if (s && s->name == room.planeTarget) {
                    found = anchor;
                }
            }
        }
        if (!found) {
            ADD_FAILURE() << "no plane on " << room.planeTarget << " within 4 s";
            continue;
        }
        EXPECT_NEAR(found->transform().translation().y, target->center.y, 1e-3f);
    }
}

// The garden deck is there to measure far from the origin: everything measured on it lies 40 m
// and more from where the session starts.
TEST(BuiltInWorlds, TheGardenDecksObjectsLieFortyMetresAndMoreFromTheStart) {
    const SimWorld world = loadBuiltIn("garden-deck.json");
    const SCNVector3 start = world.keyframes.front().position;
    EXPECT_LT(start.length(), 3.0f);
    for (const char* name : {"table.top", "planter.top", "bench.top", "deck.top"}) {
        SCOPED_TRACE(name);
        const SimSurface* s = world.surface(name);
        ASSERT_NE(s, nullptr);
        for (const SCNVector3& corner : s->corners()) {
            EXPECT_GE(corner.distance(start), 40.0f);
        }
    }
}

} // namespace
} // namespace vantri
