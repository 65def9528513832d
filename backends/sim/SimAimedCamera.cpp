#include "backends/sim/SimAimedCamera.h"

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

SimPose SimAimedCamera::poseAt(double time) const {
    std::lock_guard lock(mutex_);
    SimPose pose = steadyAt(time);
    lastSteady_ = pose;
    return simWithHandTremor(pose, tremor_, seed_, time);
}

SimPose SimAimedCamera::steadyPose() const {
    std::lock_guard lock(mutex_);
    return lastSteady_;
}

} // namespace vantri
