#include "backends/sim/SimTrackingSource.h"

#include "backends/sim/SimCapturedImage.h"
#include "platform/services/AVCaptureDevice.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantri {

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;
// A coverage grid never grows beyond this many cells; larger surfaces get coarser cells.
constexpr float kMaxCellsPerSurface = 250000.0f;
// Probes that meet a surface more obliquely than this (80 degrees off its normal) mark nothing.
constexpr float kMinimumFacing = 0.17f;
constexpr float kMaxNoiseSigmas = 4.0f;
// A growing plane's edge this close to what has been seen (metres) jumps the rest of the way,
// rather than creeping on and being reported again every frame.
constexpr float kPlaneGrowthSnap = 0.005f;

float rotationAngleBetween(const SCNMatrix4& a, const SCNMatrix4& b) {
    // trace(Ra^T Rb) = 1 + 2 cos(angle)
    double trace = 0.0;
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row) {
            trace += double(a.at(row, col)) * b.at(row, col);
        }
    }
    return static_cast<float>(std::acos(std::clamp((trace - 1.0) * 0.5, -1.0, 1.0)));
}

double wrappedAngle(double a) {
    constexpr double kPi = 3.14159265358979323846;
    return std::remainder(a, 2.0 * kPi);
}

// About the vertical, counter-clockwise seen from above (as a heading turns the camera).
SCNVector3 turnedAboutVertical(const SCNVector3& v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {static_cast<float>(v.x * c + v.z * s), v.y, static_cast<float>(-v.x * s + v.z * c)};
}

// Salt for the random numbers a session's drift is drawn from, apart from the frames' own.
constexpr std::uint64_t kDriftSalt = 0x6472696674ull;

} // namespace

SCNVector3 SimTrackingDrift::apply(const SCNVector3& point) const {
    if (scale == 1.0f && heading == 0.0f && translation == SCNVector3{}) {
        return point;
    }
    return turnedAboutVertical(point, heading) * scale + translation;
}

SCNMatrix4 SimTrackingDrift::apply(const SCNMatrix4& pose) const {
    if (scale == 1.0f && heading == 0.0f && translation == SCNVector3{}) {
        return pose;
    }
    SCNMatrix4 m = heading == 0.0f ? pose : SCNMatrix4MakeRotation(heading, 0, 1, 0) * pose;
    const SCNVector3 position = apply(pose.translation());
    m.at(0, 3) = position.x;
    m.at(1, 3) = position.y;
    m.at(2, 3) = position.z;
    return m;
}

// The rays from the true camera through screen points, without a tangent per ray.
struct SimTrackingSource::ViewRays {
    SCNVector3 origin;
    SCNVector3 right, up, back;  // camera axes in the world
    float halfWidth, halfHeight; // of the image plane at distance 1
    float width, height;         // screen, points

    ViewRays(const SimPose& pose, const SimCameraSettings& camera) {
        const SCNMatrix4 m = pose.transform();
        origin = m.translation();
        right = {m.at(0, 0), m.at(1, 0), m.at(2, 0)};
        up = {m.at(0, 1), m.at(1, 1), m.at(2, 1)};
        back = {m.at(0, 2), m.at(1, 2), m.at(2, 2)};
        width = static_cast<float>(camera.screen.width);
        height = static_cast<float>(camera.screen.height);
        halfHeight =
            static_cast<float>(std::tan(0.5 * camera.verticalFieldOfViewDegrees * kDegrees));
        halfWidth = halfHeight * width / height;
    }

    SCNVector3 through(float x, float y) const {
        const float nx = (2.0f * x / width - 1.0f) * halfWidth;
        const float ny = (1.0f - 2.0f * y / height) * halfHeight;
        return (right * nx + up * ny - back).normalized();
    }
};

SimTrackingSource::SimTrackingSource(SimWorld world)
    : SimTrackingSource(world, std::make_shared<SimKeyframePath>(world.keyframes, world.loop)) {}

SimTrackingSource::SimTrackingSource(SimWorld world, std::shared_ptr<const SimCameraMotion> motion)
    : sharedWorld_(std::make_shared<const SimWorld>(std::move(world))), world_(*sharedWorld_),
      motion_(std::move(motion)) {
    if (!motion_) {
        motion_ = std::make_shared<SimKeyframePath>(world_.keyframes, world_.loop);
    }
    for (std::size_t i = 0; i < world_.surfaces.size(); ++i) {
        const SimSurface& s = world_.surfaces[i];
        if (!s.isDetectablePlane()) {
            continue;
        }
        PlaneTrack track;
        track.surface = i;
        const float area = s.width() * s.height();
        track.cell =
            std::max(world_.tracking.planeCoverageCell, std::sqrt(area / kMaxCellsPerSurface));
        track.columns = std::max(1, static_cast<int>(std::ceil(s.width() / track.cell)));
        track.rows = std::max(1, static_cast<int>(std::ceil(s.height() / track.cell)));
        planes_.push_back(std::move(track));
    }
}

void SimTrackingSource::forgetPlanes() {
    for (auto& track : planes_) {
        track.seen.clear();
        track.seenCount = 0;
        track.minColumn = track.minRow = 0;
        track.maxColumn = track.maxRow = -1;
        track.anchor.reset();
        track.enoughSince.reset();
        track.frame = {};
    }
    detectionOrder_.clear();
    ++generation_;
    std::lock_guard lock(truthMutex_);
    anchorSurfaces_.clear();
}

void SimTrackingSource::run(const ARWorldTrackingConfiguration& configuration,
                            ARSessionRunOptions options) {
    configuration_ = configuration;
    const bool fresh = !everRun_ || (options & ARSessionRunOptionResetTracking);
    phase_ = fresh ? Phase::initializing : Phase::relocalizing;
    phaseStart_.reset();
    previous_.reset();
    if (fresh) {
        // A fresh start is a new session with a map of its own.
        drift_.reset();
        ++sessions_;
    } else if (drift_) {
        drift_->rebase = true;
    }
    if (options & ARSessionRunOptionRemoveExistingAnchors) {
        forgetPlanes();
    }
    running_ = true;
    everRun_ = true;
}

void SimTrackingSource::pause() {
    running_ = false;
}

std::optional<SimPose> SimTrackingSource::truePose() const {
    std::lock_guard lock(truthMutex_);
    return truePose_;
}

std::optional<SimTrackingDrift> SimTrackingSource::drift() const {
    std::lock_guard lock(truthMutex_);
    return trueDrift_;
}

void SimTrackingSource::startDrift(const SimPose& pose) {
    const auto& t = world_.tracking;
    DriftModel d;
    d.last = pose;
    d.start = pose.position;
    // Every draw is made whatever the settings, so that one seed gives the same session under
    // every profile, only larger or smaller.
    SimRandom rng(simHash(simHash(t.seed, kDriftSalt), sessions_));
    constexpr double kTwoPi = 6.283185307179586;
    const double rateFactor = 0.5 + rng.uniform();
    const double bearing = kTwoPi * rng.uniform();
    // Gravity keeps a tracker's vertical honest: it drifts mostly level.
    const double rise = 0.3 * std::clamp(rng.gaussian(), -3.0, 3.0);
    const double headingFactor = 0.5 + rng.uniform();
    const double headingSense = rng.uniform() < 0.5 ? -1.0 : 1.0;
    const double scale = std::clamp(rng.gaussian(), -3.0, 3.0) / 3.0;
    d.positionRate = static_cast<float>(t.positionDrift * rateFactor);
    d.direction = SCNVector3{static_cast<float>(std::cos(bearing)), static_cast<float>(rise),
                             static_cast<float>(std::sin(bearing))}
                      .normalized();
    d.headingRate = static_cast<float>(t.headingDrift * headingFactor * headingSense);
    d.now.scale = static_cast<float>(1.0 + t.scaleError * scale);
    // Scaled about where the session began: there the tracker and the room agree.
    d.now.translation = d.start - d.start * d.now.scale;
    drift_ = d;
}

void SimTrackingSource::advanceDrift(const SimPose& pose) {
    DriftModel& d = *drift_;
    const SCNVector3 step = pose.position - d.last.position;
    const double distance = step.length();
    const double turn = std::fabs(wrappedAngle(double(pose.eulerAngles.y) - d.last.eulerAngles.y));
    d.last = pose;
    if (d.rebase) {
        // After a resume the tracker finds its map again: the jump is not walked.
        d.rebase = false;
        return;
    }
    SimTrackingDrift& now = d.now;
    now.walked += distance;
    now.turned += turn;
    const float heading = static_cast<float>(d.headingRate * now.turned);
    // The reported camera moved by the true step, scaled and turned by the heading error so
    // far, plus the drift; a changed heading turns the map about where the session began, and
    // the error holds the difference so that the camera's step stays as it was.
    if (heading != now.heading) {
        const SCNVector3 fromStart = pose.position - d.start;
        d.error = d.error + (turnedAboutVertical(fromStart, now.heading) -
                             turnedAboutVertical(fromStart, heading)) *
                                now.scale;
        now.heading = heading;
    }
    if (d.positionRate > 0.0f) {
        d.error = d.error + d.direction * static_cast<float>(d.positionRate * distance);
    }
    now.translation = d.start + d.error - turnedAboutVertical(d.start, now.heading) * now.scale;
}

const SimSurface* SimTrackingSource::surfaceForAnchor(ARAnchorIdentifier identifier) const {
    std::lock_guard lock(truthMutex_);
    const auto it = anchorSurfaces_.find(identifier);
    return it == anchorSurfaces_.end() ? nullptr : &world_.surfaces[it->second];
}

std::vector<SimTrackingSource::Probe> SimTrackingSource::probe(SimRandom& rng, const ViewRays& rays,
                                                               float& coverage) const {
    std::vector<Probe> hits;
    hits.reserve(kProbeColumns * kProbeRows);
    double detail = 0.0;
    for (int row = 0; row < kProbeRows; ++row) {
        for (int column = 0; column < kProbeColumns; ++column) {
            const float x =
                static_cast<float>((column + rng.uniform()) / kProbeColumns) * rays.width;
            const float y = static_cast<float>((row + rng.uniform()) / kProbeRows) * rays.height;
            const SCNVector3 direction = rays.through(x, y);
            const auto hit =
                world_.raycast(rays.origin, direction, world_.tracking.maximumFeatureDistance);
            if (!hit) {
                continue;
            }
            const SimSurface& s = world_.surfaces[hit->surface];
            detail += featureDensity(s.texture);
            hits.push_back({hit->surface, hit->distance, hit->a, hit->b, -direction.dot(s.normal)});
        }
    }
    coverage = static_cast<float>(detail / (kProbeColumns * kProbeRows));
    return hits;
}

void SimTrackingSource::markSeen(const std::vector<Probe>& probes, double timestamp) {
    for (const Probe& p : probes) {
        if (p.distance > world_.tracking.maximumPlaneDistance || p.facing < kMinimumFacing) {
            continue;
        }
        const auto it = std::find_if(planes_.begin(), planes_.end(),
                                     [&](const PlaneTrack& t) { return t.surface == p.surface; });
        if (it == planes_.end()) {
            continue;
        }
        PlaneTrack& t = *it;
        const SimSurface& s = world_.surfaces[t.surface];
        const int column = std::clamp(static_cast<int>((p.a + s.halfU) / t.cell), 0, t.columns - 1);
        const int row = std::clamp(static_cast<int>((p.b + s.halfV) / t.cell), 0, t.rows - 1);
        if (!t.seen.insert(static_cast<std::uint32_t>(row * t.columns + column)).second) {
            continue;
        }
        ++t.seenCount;
        if (t.maxColumn < 0) {
            t.minColumn = t.maxColumn = column;
            t.minRow = t.maxRow = row;
        } else {
            t.minColumn = std::min(t.minColumn, column);
            t.maxColumn = std::max(t.maxColumn, column);
            t.minRow = std::min(t.minRow, row);
            t.maxRow = std::max(t.maxRow, row);
        }
    }
    for (std::size_t i = 0; i < planes_.size(); ++i) {
        PlaneTrack& t = planes_[i];
        if (t.seenCount == 0) {
            continue;
        }
        const float seenArea = static_cast<float>(t.seenCount) * t.cell * t.cell;
        if (!t.anchor && seenArea < world_.tracking.planeDetectionArea) {
            continue;
        }
        const SimSurface& s = world_.surfaces[t.surface];
        // The seen rectangle, clipped to the surface; what is reported follows it.
        const std::array<float, 4> seen{std::max(-s.halfU, -s.halfU + t.minColumn * t.cell),
                                        std::min(s.halfU, -s.halfU + (t.maxColumn + 1) * t.cell),
                                        std::max(-s.halfV, -s.halfV + t.minRow * t.cell),
                                        std::min(s.halfV, -s.halfV + (t.maxRow + 1) * t.cell)};
        const double growthTime = world_.tracking.planeGrowthTime;
        if (!t.anchor) {
            if (!t.enoughSince) {
                // A slow tracker's plane starts from the patch that was enough and grows out.
                t.enoughSince = timestamp;
                t.shown = seen;
                t.shownAt = timestamp;
            }
            if (timestamp - *t.enoughSince < world_.tracking.planeDetectionDelay) {
                continue;
            }
            t.frame = drift_ ? drift_->now : SimTrackingDrift{};
            // The anchor stays where the plane was first found; later growth moves its centre.
            t.originA = std::clamp(-s.halfU + (t.minColumn + t.maxColumn + 1) * 0.5f * t.cell,
                                   -s.halfU, s.halfU);
            t.originB =
                std::clamp(-s.halfV + (t.minRow + t.maxRow + 1) * 0.5f * t.cell, -s.halfV, s.halfV);
            detectionOrder_.push_back(i);
        }
        if (growthTime <= 0.0) {
            t.shown = seen;
        } else {
            // Each edge closes on what has been seen, as a tracker gathers points out there.
            const float closing =
                static_cast<float>(1.0 - std::exp(-(timestamp - t.shownAt) / growthTime));
            for (std::size_t k = 0; k < 4; ++k) {
                t.shown[k] += (seen[k] - t.shown[k]) * closing;
                if (std::fabs(seen[k] - t.shown[k]) < kPlaneGrowthSnap) {
                    t.shown[k] = seen[k];
                }
            }
        }
        t.shownAt = timestamp;
        auto anchor = makeAnchor(t);
        if (!t.anchor || !t.anchor->hasSameContents(*anchor)) {
            t.anchor = std::move(anchor);
            std::lock_guard lock(truthMutex_);
            anchorSurfaces_[t.anchor->identifier()] = t.surface;
        }
    }
}

std::shared_ptr<const ARPlaneAnchor> SimTrackingSource::makeAnchor(const PlaneTrack& t) const {
    const SimSurface& s = world_.surfaces[t.surface];
    const auto [aMin, aMax, bMin, bMax] = t.shown;
    // Anchor axes: x along the surface's u, y its normal (up), z = x cross y, which is -v.
    const SCNVector3 z = s.u.cross(s.normal);
    SCNMatrix4 transform;
    const SCNVector3 axes[3] = {s.u, s.normal, z};
    for (int col = 0; col < 3; ++col) {
        transform.at(0, col) = axes[col].x;
        transform.at(1, col) = axes[col].y;
        transform.at(2, col) = axes[col].z;
    }
    const SCNVector3 origin = s.pointAt(t.originA, t.originB);
    transform.at(0, 3) = origin.x;
    transform.at(1, 3) = origin.y;
    transform.at(2, 3) = origin.z;
    // In the tracker's frame as it was when the plane was found, at that frame's scale.
    transform = t.frame.apply(transform);
    const float scale = t.frame.scale;
    const SCNVector3 center =
        SCNVector3{0.5f * (aMin + aMax) - t.originA, 0.0f, -(0.5f * (bMin + bMax) - t.originB)} *
        scale;
    const SCNVector3 extent = SCNVector3{aMax - aMin, 0.0f, bMax - bMin} * scale;
    const ARAnchorIdentifier id =
        simHash(simHash(world_.tracking.seed, generation_), t.surface + 1);
    return std::make_shared<ARPlaneAnchor>(id, transform, center, extent);
}

std::shared_ptr<const ARPointCloud>
SimTrackingSource::sampleFeatures(SimRandom& rng, const ViewRays& rays,
                                  const SimTrackingDrift& drift) const {
    const int budget = world_.tracking.featurePoints;
    if (budget <= 0) {
        return nullptr;
    }
    std::vector<SCNVector3> points;
    std::vector<std::uint64_t> identifiers;
    points.reserve(budget);
    identifiers.reserve(budget);
    // Rays that find nothing trackable are wasted; a view of blank walls gives few points
    // rather than an endless search.
    const long attempts = 4L * budget + 64;
    for (long k = 0; k < attempts && static_cast<int>(points.size()) < budget; ++k) {
        const float x = static_cast<float>(rng.uniform()) * rays.width;
        const float y = static_cast<float>(rng.uniform()) * rays.height;
        const SCNVector3 direction = rays.through(x, y);
        const auto hit =
            world_.raycast(rays.origin, direction, world_.tracking.maximumFeatureDistance);
        if (!hit) {
            continue;
        }
        const SimSurface& s = world_.surfaces[hit->surface];
        const float density = featureDensity(s.texture);
        if (density <= 0.0f || (density < 1.0f && rng.uniform() >= density)) {
            continue;
        }
        const float d = hit->distance;
        const float sigma = world_.tracking.featureNoise * d * d;
        const float error = sigma * std::clamp(static_cast<float>(rng.gaussian()), -kMaxNoiseSigmas,
                                               kMaxNoiseSigmas);
        points.push_back(drift.apply(rays.origin + direction * (d + error)));
        // The same detail keeps its identifier from frame to frame (5 mm cells).
        const auto cellA = static_cast<std::uint64_t>(static_cast<std::int64_t>(hit->a * 200.0f));
        const auto cellB = static_cast<std::uint64_t>(static_cast<std::int64_t>(hit->b * 200.0f));
        identifiers.push_back(simHash(simHash(hit->surface + 1, cellA), cellB));
    }
    return std::make_shared<ARPointCloud>(std::move(points), std::move(identifiers));
}

SCNMatrix4 SimTrackingSource::jittered(const SCNMatrix4& pose, SimRandom& rng) const {
    const auto& t = world_.tracking;
    if (t.positionNoise <= 0.0f && t.rotationNoise <= 0.0f) {
        return pose;
    }
    const SCNVector3 turn{static_cast<float>(rng.gaussian()) * t.rotationNoise,
                          static_cast<float>(rng.gaussian()) * t.rotationNoise,
                          static_cast<float>(rng.gaussian()) * t.rotationNoise};
    SCNMatrix4 m = pose * SCNMatrix4MakeRotation(turn.length(), turn.x, turn.y, turn.z);
    m.at(0, 3) = pose.at(0, 3) + static_cast<float>(rng.gaussian()) * t.positionNoise;
    m.at(1, 3) = pose.at(1, 3) + static_cast<float>(rng.gaussian()) * t.positionNoise;
    m.at(2, 3) = pose.at(2, 3) + static_cast<float>(rng.gaussian()) * t.positionNoise;
    return m;
}

TrackingResult SimTrackingSource::nextFrame(double timestamp) {
    if (!running_) {
        return {};
    }
    if (!firstTimestamp_) {
        firstTimestamp_ = timestamp;
    }
    if (!phaseStart_) {
        phaseStart_ = timestamp;
    }
    ++frameCount_;
    SimRandom rng(simHash(world_.tracking.seed, frameCount_));
    const auto& params = world_.tracking;

    const SimPose pose = motion_->poseAt(timestamp - *firstTimestamp_);
    const SCNMatrix4 trueTransform = pose.transform();
    const ViewRays rays(pose, world_.camera);
    if (params.positionDrift > 0.0f || params.headingDrift > 0.0f || params.scaleError > 0.0f) {
        if (!drift_) {
            startDrift(pose);
        } else {
            advanceDrift(pose);
        }
    }
    const SimTrackingDrift drift = drift_ ? drift_->now : SimTrackingDrift{};
    {
        std::lock_guard lock(truthMutex_);
        truePose_ = pose;
        trueDrift_ = drift;
    }

    bool excessiveMotion = false;
    if (previous_ && timestamp > previous_->time) {
        const double dt = timestamp - previous_->time;
        const float speed = (pose.position - previous_->pose.position).length() / float(dt);
        const float turnRate =
            rotationAngleBetween(previous_->pose.transform(), trueTransform) / float(dt);
        excessiveMotion =
            speed > params.excessiveMotionSpeed || turnRate > params.excessiveMotionTurnRate;
    }
    previous_ = Previous{timestamp, pose};

    float coverage = 0.0f;
    const std::vector<Probe> probes = probe(rng, rays, coverage);
    const bool insufficient = coverage < params.minimumFeatureCoverage;

    ARTrackingState state = ARTrackingState::normal;
    ARTrackingStateReason reason = ARTrackingStateReason::none;
    if (phase_ != Phase::tracking) {
        const double needed = phase_ == Phase::initializing ? params.initializingDuration
                                                            : params.relocalizingDuration;
        if (timestamp - *phaseStart_ >= needed && !insufficient) {
            phase_ = Phase::tracking;
        } else {
            state = ARTrackingState::limited;
            reason = phase_ == Phase::initializing ? ARTrackingStateReason::initializing
                                                   : ARTrackingStateReason::relocalizing;
        }
    }
    if (phase_ == Phase::tracking && (excessiveMotion || insufficient)) {
        state = ARTrackingState::limited;
        reason = excessiveMotion ? ARTrackingStateReason::excessiveMotion
                                 : ARTrackingStateReason::insufficientFeatures;
    }
    if (state == ARTrackingState::normal &&
        configuration_.planeDetection() == ARPlaneDetection::horizontal) {
        markSeen(probes, timestamp);
    }

    auto cloud = sampleFeatures(rng, rays, drift);
    std::vector<ARAnchorRef> anchors;
    anchors.reserve(detectionOrder_.size());
    for (const std::size_t i : detectionOrder_) {
        anchors.push_back(planes_[i].anchor);
    }
    const float fov = static_cast<float>(world_.camera.verticalFieldOfViewDegrees * kDegrees);
    ARCamera camera(jittered(drift.apply(trueTransform), rng), state, reason, fov,
                    world_.camera.screen);
    // The torch is the camera's own: the picture is lit by it as it is taken.
    const auto device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    auto picture = std::make_shared<const SimCapturedImage>(
        sharedWorld_, ARCamera(trueTransform, state, reason, fov, world_.camera.screen),
        device ? device->torchLevel() : 0.0f);
    return {std::make_shared<ARFrame>(timestamp, std::move(camera), std::move(cloud),
                                      std::move(anchors), std::move(picture)),
            std::nullopt};
}

} // namespace vantri
