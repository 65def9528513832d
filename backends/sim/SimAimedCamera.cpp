#include "backends/sim/SimAimedCamera.h"

#include "backends/sim/SimRandom.h"

#include <algorithm>
#include <cmath>

namespace vantri {

namespace {

SCNVector3 forwardOf(const SimPose& pose) {
    const SCNMatrix4 m = pose.transform();
    return SCNVector3{-m.at(0, 2), -m.at(1, 2), -m.at(2, 2)};
}

// Starts and ends at rest, as a person's move does.
double ease(double s) {
    s = std::clamp(s, 0.0, 1.0);
    return s * s * s * (s * (s * 6.0 - 15.0) + 10.0);
}

SCNVector3 lerp(const SCNVector3& a, const SCNVector3& b, double s) {
    return a + (b - a) * static_cast<float>(s);
}

// Three sines a channel, at frequencies a hand shows: a slow sway, a drift and the faster
// physiological tremor. Their amplitudes make a unit standard deviation.
constexpr int kWaves = 3;
constexpr double kFrequencies[kWaves] = {0.7, 2.3, 9.0};
constexpr double kShares[kWaves] = {0.75, 0.55, 0.37};

} // namespace

SimAimedCamera::SimAimedCamera(SimPose start, SimHandTremor tremor, std::uint64_t seed)
    : tremor_(tremor), seed_(seed), rest_(start), lastSteady_(start) {}

void SimAimedCamera::aim(const SCNVector3& target, std::optional<SCNVector3> from, double seconds) {
    std::lock_guard lock(mutex_);
    pending_ = Aim{target, from, std::max(0.0, std::isfinite(seconds) ? seconds : 0.0)};
}

SimPose SimAimedCamera::moveAt(double time) const {
    if (!move_) {
        return rest_;
    }
    const double s = move_->seconds > 0.0 ? ease((time - move_->start) / move_->seconds) : 1.0;
    const SCNVector3 position = lerp(move_->fromPosition, move_->toPosition, s);
    const SCNVector3 look = lerp(move_->fromLook, move_->toLook, s);
    return SimPose{position, simLookAtAngles(position, look)};
}

SimPose SimAimedCamera::steadyAt(double time) const {
    if (pending_) {
        // The move begins where the camera is now, looking where it looks now.
        const SimPose here = moveAt(time);
        rest_ = here;
        Move m;
        m.start = time;
        m.seconds = pending_->seconds;
        m.fromPosition = here.position;
        m.toPosition = pending_->from.value_or(here.position);
        const float reach = std::max(0.05f, (pending_->target - here.position).length());
        m.fromLook = here.position + forwardOf(here) * reach;
        m.toLook = pending_->target;
        move_ = m;
        pending_.reset();
    }
    return moveAt(time);
}

SCNVector3 SimAimedCamera::tremorAt(double time, int channel) const {
    SCNVector3 out;
    for (int axis = 0; axis < 3; ++axis) {
        double sum = 0.0;
        for (int w = 0; w < kWaves; ++w) {
            SimRandom rng(simHash(seed_, std::uint64_t(channel * 16 + axis * 4 + w + 1)));
            const double phase = rng.uniform() * 6.283185307179586;
            const double frequency = kFrequencies[w] * (0.8 + 0.4 * rng.uniform());
            sum += kShares[w] * std::sqrt(2.0) *
                   std::sin(6.283185307179586 * frequency * time + phase);
        }
        (axis == 0 ? out.x : axis == 1 ? out.y : out.z) = static_cast<float>(sum);
    }
    return out;
}

SimPose SimAimedCamera::poseAt(double time) const {
    std::lock_guard lock(mutex_);
    SimPose pose = steadyAt(time);
    lastSteady_ = pose;
    if (tremor_.position > 0.0f) {
        pose.position = pose.position + tremorAt(time, 0) * tremor_.position;
    }
    if (tremor_.rotation > 0.0f) {
        const SCNVector3 turn = tremorAt(time, 1) * tremor_.rotation;
        pose.eulerAngles.x += turn.x;
        pose.eulerAngles.y += turn.y;
        pose.eulerAngles.z += turn.z;
    }
    return pose;
}

SimPose SimAimedCamera::steadyPose() const {
    std::lock_guard lock(mutex_);
    return lastSteady_;
}

} // namespace vantri
