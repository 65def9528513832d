// How the simulated camera moves: along keyframes, or as someone steers it live.
#pragma once

#include "backends/sim/SimWorld.h"
#include "platform/scenegraph/SCNMatrix4.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace vantri {

struct SimPose {
    SCNVector3 position;
    SCNVector3 eulerAngles; // pitch x, heading y, roll z (ARCamera's convention)

    // Camera to world.
    SCNMatrix4 transform() const;
};

// The hand that holds the phone is never quite still: `steady` with a small, smooth tremor of
// the given size on it at `time` (three sines a channel at the frequencies a hand shows: a slow
// sway, a drift and the faster physiological tremor). The same seed and time give the same pose.
SimPose simWithHandTremor(SimPose steady, const SimHandTremor& tremor, std::uint64_t seed,
                          double time);

class SimCameraMotion {
public:
    virtual ~SimCameraMotion() = default;
    // `time` is seconds since the first frame of the session.
    virtual SimPose poseAt(double time) const = 0;
};

// Through the keyframes on a smooth path: position and angles follow cubic Hermite curves whose
// slopes come from the neighbouring keyframes, starting and ending at rest. Before the first
// keyframe and after the last the camera holds still, unless the path loops: then it starts
// over, and a path that ends where it began goes round without a jolt.
class SimKeyframePath final : public SimCameraMotion {
public:
    // Keyframes sorted by strictly increasing time; at least one.
    SimKeyframePath(std::vector<SimKeyframe> keyframes, bool loop);
    SimPose poseAt(double time) const override;

    double duration() const { return keys_.back().time - keys_.front().time; }

private:
    std::vector<SimKeyframe> keys_; // headings unwrapped, so turning takes the short way
    bool loop_;
};

// Steered by hand (the desktop app's keys and mouse). Any thread may steer or read it. The
// hand's tremor, when given, rides on every pose read; the steering moves the steady pose.
class SimLiveCamera final : public SimCameraMotion {
public:
    explicit SimLiveCamera(SimPose start = {}, SimHandTremor tremor = {}, std::uint64_t seed = 1);
    SimPose poseAt(double time) const override;
    // Where it is steered to, without the tremor.
    SimPose steadyPose() const;

    void setPose(const SimPose& pose);
    // Moves in the camera's own heading: x to the right, y up, z backwards (metres).
    void moveBy(const SCNVector3& local);
    // Turns (radians); the pitch stays within straight up and straight down.
    void turnBy(float heading, float pitch);

private:
    mutable std::mutex mutex_;
    SimPose pose_;
    SimHandTremor tremor_;
    std::uint64_t seed_;
};

} // namespace vantri
