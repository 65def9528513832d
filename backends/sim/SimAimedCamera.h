// A camera held in a hand and pointed at things: a script (or a test) says where to look and
// from where, and the camera turns and walks there smoothly over the time given, the way a
// person re-aims a phone. The hand is never quite still: a small, smooth tremor from the
// world's tracking model rides on every pose. Deterministic: the same aims read at the same
// times give the same poses.
#pragma once

#include "backends/sim/SimCameraMotion.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace vantri {

class SimAimedCamera final : public SimCameraMotion {
public:
    SimAimedCamera(SimPose start, SimHandTremor tremor, std::uint64_t seed);

    // From the next pose read on, the camera moves over `seconds` from where it is (to `from`,
    // when given) until the centre of the picture looks at `target`. A new aim starts from
    // wherever the last one had got to.
    void aim(const SCNVector3& target, std::optional<SCNVector3> from, double seconds);

    SimPose poseAt(double time) const override;
    // Where the camera is, without the tremor, as of the last pose read.
    SimPose steadyPose() const;

private:
    struct Aim {
        SCNVector3 target;
        std::optional<SCNVector3> from;
        double seconds = 0.0;
    };
    struct Move {
        double start = 0.0;
        double seconds = 0.0;
        SCNVector3 fromPosition, toPosition;
        SCNVector3 fromLook, toLook; // the points the picture's centre passes over
    };
    SimPose steadyAt(double time) const;
    SimPose moveAt(double time) const;

    SimHandTremor tremor_;
    std::uint64_t seed_;
    mutable std::mutex mutex_;
    mutable SimPose rest_; // where the camera stands before any move
    mutable std::optional<Aim> pending_;
    mutable std::optional<Move> move_;
    mutable SimPose lastSteady_;
};

} // namespace vantri
