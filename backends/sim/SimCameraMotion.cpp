#include "backends/sim/SimCameraMotion.h"

#include "backends/sim/SimRandom.h"
#include "platform/ar/ARCamera.h"

#include <algorithm>
#include <cmath>

namespace vantri {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = 1.57079632679f;

SCNVector3 hermite(const SCNVector3& p0, const SCNVector3& m0, const SCNVector3& p1,
                   const SCNVector3& m1, float s, float h) {
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    return p0 * h00 + m0 * (h10 * h) + p1 * h01 + m1 * (h11 * h);
}

// Three sines a channel; their amplitudes make a unit standard deviation.
constexpr int kWaves = 3;
constexpr double kFrequencies[kWaves] = {0.7, 2.3, 9.0};
constexpr double kShares[kWaves] = {0.75, 0.55, 0.37};

SCNVector3 tremorAt(std::uint64_t seed, double time, int channel) {
    SCNVector3 out;
    for (int axis = 0; axis < 3; ++axis) {
        double sum = 0.0;
        for (int w = 0; w < kWaves; ++w) {
            SimRandom rng(simHash(seed, std::uint64_t(channel * 16 + axis * 4 + w + 1)));
            const double phase = rng.uniform() * 6.283185307179586;
            const double frequency = kFrequencies[w] * (0.8 + 0.4 * rng.uniform());
            sum += kShares[w] * std::sqrt(2.0) *
                   std::sin(6.283185307179586 * frequency * time + phase);
        }
        (axis == 0 ? out.x : axis == 1 ? out.y : out.z) = static_cast<float>(sum);
    }
    return out;
}

} // namespace

SimPose simWithHandTremor(SimPose pose, const SimHandTremor& tremor, std::uint64_t seed,
                          double time) {
    if (tremor.position > 0.0f) {
        pose.position = pose.position + tremorAt(seed, time, 0) * tremor.position;
    }
    if (tremor.rotation > 0.0f) {
        const SCNVector3 turn = tremorAt(seed, time, 1) * tremor.rotation;
        pose.eulerAngles.x += turn.x;
        pose.eulerAngles.y += turn.y;
        pose.eulerAngles.z += turn.z;
    }
    return pose;
}

SCNMatrix4 SimPose::transform() const {
    SCNMatrix4 m = ARCameraRotationFromEulerAngles(eulerAngles);
    m.at(0, 3) = position.x;
    m.at(1, 3) = position.y;
    m.at(2, 3) = position.z;
    return m;
}

SimKeyframePath::SimKeyframePath(std::vector<SimKeyframe> keyframes, bool loop)
    : keys_(std::move(keyframes)), loop_(loop) {
    if (keys_.empty()) {
        keys_.push_back({});
    }
    for (std::size_t i = 1; i < keys_.size(); ++i) {
        // Each heading and roll within half a turn of the one before.
        for (float SCNVector3::*angle : {&SCNVector3::y, &SCNVector3::z}) {
            float& a = keys_[i].eulerAngles.*angle;
            const float before = keys_[i - 1].eulerAngles.*angle;
            while (a - before > kPi) {
                a -= 2 * kPi;
            }
            while (a - before < -kPi) {
                a += 2 * kPi;
            }
        }
    }
}

SimPose SimKeyframePath::poseAt(double time) const {
    const std::size_t n = keys_.size();
    const double start = keys_.front().time;
    if (n == 1 || time <= start) {
        return {keys_.front().position, keys_.front().eulerAngles};
    }
    const double end = keys_.back().time;
    if (time >= end) {
        if (!loop_) {
            return {keys_.back().position, keys_.back().eulerAngles};
        }
        time = start + std::fmod(time - start, end - start);
    }
    std::size_t i = 0;
    while (i + 2 < n && keys_[i + 1].time <= time) {
        ++i;
    }
    const SimKeyframe& a = keys_[i];
    const SimKeyframe& b = keys_[i + 1];
    const float h = static_cast<float>(b.time - a.time);
    const float s = static_cast<float>((time - a.time) / (b.time - a.time));
    // Slopes from the neighbours (Catmull-Rom over uneven times); at rest at the ends of a
    // path that does not loop.
    const auto slope = [&](std::size_t k, SCNVector3 SimKeyframe::*value) -> SCNVector3 {
        const bool first = k == 0;
        const bool last = k + 1 == n;
        if ((first || last) && !loop_) {
            return {};
        }
        // A looping path repeats every `period`: the neighbours across its ends are the
        // keyframes one period earlier or later.
        const double period = end - start;
        const SimKeyframe& prev = first ? keys_[n - 2] : keys_[k - 1];
        const SimKeyframe& next = last ? keys_[1] : keys_[k + 1];
        const double prevTime = first ? prev.time - period : prev.time;
        const double nextTime = last ? next.time + period : next.time;
        const double dt = nextTime - prevTime;
        SCNVector3 d = next.*value - prev.*value;
        if (value == &SimKeyframe::eulerAngles && (first || last)) {
            // The looping neighbours' angles may sit a whole turn away. Inside the path the
            // angles are unwrapped already, and two steps may well add up to more than half a
            // turn: wrapping those would turn the camera back the other way.
            for (float SCNVector3::*angle : {&SCNVector3::y, &SCNVector3::z}) {
                while (d.*angle > kPi) {
                    d.*angle -= 2 * kPi;
                }
                while (d.*angle < -kPi) {
                    d.*angle += 2 * kPi;
                }
            }
        }
        return d * static_cast<float>(1.0 / dt);
    };
    SimPose pose;
    pose.position = hermite(a.position, slope(i, &SimKeyframe::position), b.position,
                            slope(i + 1, &SimKeyframe::position), s, h);
    pose.eulerAngles = hermite(a.eulerAngles, slope(i, &SimKeyframe::eulerAngles), b.eulerAngles,
                               slope(i + 1, &SimKeyframe::eulerAngles), s, h);
    pose.eulerAngles.x = std::clamp(pose.eulerAngles.x, -kHalfPi, kHalfPi);
    return pose;
}

SimLiveCamera::SimLiveCamera(SimPose start, SimHandTremor tremor, std::uint64_t seed)
    : pose_(start), tremor_(tremor), seed_(seed) {}

SimPose SimLiveCamera::poseAt(double time) const {
    return simWithHandTremor(steadyPose(), tremor_, seed_, time);
}

SimPose SimLiveCamera::steadyPose() const {
    std::lock_guard lock(mutex_);
    return pose_;
}

void SimLiveCamera::setPose(const SimPose& pose) {
    std::lock_guard lock(mutex_);
    pose_ = pose;
}

void SimLiveCamera::moveBy(const SCNVector3& local) {
    std::lock_guard lock(mutex_);
    const float c = std::cos(pose_.eulerAngles.y), s = std::sin(pose_.eulerAngles.y);
    // Right is (cos h, 0, -sin h) and backwards (sin h, 0, cos h) at heading h.
    pose_.position += SCNVector3{local.x * c + local.z * s, local.y, -local.x * s + local.z * c};
}

void SimLiveCamera::turnBy(float heading, float pitch) {
    std::lock_guard lock(mutex_);
    pose_.eulerAngles.y = std::remainder(pose_.eulerAngles.y + heading, 2 * kPi);
    pose_.eulerAngles.x = std::clamp(pose_.eulerAngles.x + pitch, -kHalfPi, kHalfPi);
}

} // namespace vantri
