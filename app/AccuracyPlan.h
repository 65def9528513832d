// What the accuracy runs measure in a room, and the scripts that measure it, made from the room's
// own surfaces: the edges of box tops and of free-standing planes (a rug, a whiteboard, a
// splashback) and the rectangles they span. Each is measured in a session of its own from one
// standpoint at a given distance from its centre, where a person could stand with the phone in
// hand and see every corner, turning the phone from corner to corner. Nothing is chosen by
// room: the same rules run over every world.
#pragma once

#include "app/Script.h"
#include "backends/sim/SimWorld.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantri {

// One thing to measure: a length between two corners, or the area of a surface's rectangle.
struct AccuracyCase {
    std::string what; // "table.top corner0 to corner1", "rug area"
    std::string surface;
    MeasurementMode kind = MeasurementMode::length;
    std::vector<std::string> targets; // named points, in the order they are aimed at
    float inset = 0.0f;
    std::vector<SCNVector3> points; // the targets, resolved (inset included)
    SCNVector3 centre;              // of the points: what the distance is measured from
    SCNVector3 standpoint;          // where the camera stands
    double truth = 0.0;             // metres or square metres
    // The session that measures it, and its steps that place the points and finish it, first to
    // last (counted from 0).
    Script script;
    std::size_t firstStep = 0;
    std::size_t lastStep = 0;
};

// A case no standpoint could be found for at this distance, and why.
struct AccuracySkip {
    std::string what;
    std::string why;
};

struct AccuracyPlan {
    std::vector<AccuracyCase> cases;
    std::vector<AccuracySkip> skipped;
};

// Where a person's hand holds the phone above the floor they stand on.
inline constexpr float kAccuracyHandHeight = 1.45f;
// How close a standpoint may come to a wall or a box (a body holds the phone).
inline constexpr float kAccuracyClearance = 0.2f;

// The cases of `world` seen from `distance` metres, and those that no standpoint allows.
// `worldFile` is what the scripts name as their world (a built-in room's file name or a path).
AccuracyPlan planAccuracyRun(const SimWorld& world, const std::string& worldFile, double distance);

// Why a person could not stand with the phone at `position`: empty when they could. The
// position must be over a floor (a surface facing up no higher than a step), within reach of it,
// in front of every wall it stands before and clear of every box.
std::string standpointProblem(const SimWorld& world, const SCNVector3& position);

} // namespace vantri
