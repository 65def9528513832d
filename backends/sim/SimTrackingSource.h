// World tracking over a simulated room. Each frame it places the camera on its path, looks at
// the room through it and reports what a phone's tracker would: a slightly noisy camera pose, a
// tracking state, raw feature points found on textured surfaces in view, and horizontal planes
// that grow as more of each surface is seen. The same world and seed, run with the same calls at
// the same times, gives the same frames.
//
// The model, frame by frame:
//  - A fixed set of probe rays (a jittered grid over the screen) finds which surfaces are in
//    view and unhidden. The share of the view showing trackable detail (weighted by each
//    texture's feature density) decides whether features are insufficient.
//  - State: after a fresh run the tracker is initialising for a while (and until there is
//    detail to see); after a pause and a resume it is relocalising likewise; a camera moving or
//    turning faster than the thresholds gives excessive motion; too little detail in view gives
//    insufficient features; otherwise tracking is normal.
//  - Planes: only while tracking is normal and horizontal detection is on, each probe that lands
//    on a textured, upward-facing surface within reach marks a cell of that surface as seen.
//    Once enough area is seen the surface becomes a plane anchor, whose extent is the rectangle
//    around the seen cells, clipped to the real surface, and whose height is the surface's own.
//    The anchor is reported again (same identifier, new contents) whenever that rectangle grows.
//    A slower tracker reports the plane some time after enough was seen, starting from the patch
//    that was enough, and its edges close on the seen rectangle over time.
//  - Feature points: rays through random screen points; a ray that first meets a textured
//    surface yields a point there with the texture's probability, displaced along the ray by a
//    depth error that grows with the square of the distance. Hidden surfaces never yield points.
//  - The reported camera pose carries a small jitter; the points and planes do not.
//  - Drift and scale: the tracker reports the room in its own frame, which departs from the
//    room's as the session goes on. Each session draws a scale factor, a drift rate and
//    direction per metre walked, and a heading drift rate per radian turned; the true camera's
//    travelled distance and turned heading are integrated frame by frame. The camera pose, the
//    feature points and planes found are all moved by the same similarity (scale about where
//    the session began, heading about the vertical, a shift), so a point seen from the camera is
//    reported where the estimated camera would put it. A plane keeps the frame it was found in:
//    content on it stays put while the camera drifts away from it, as on a real tracker.
//  - Each frame carries the camera's picture: the room as seen from the true pose.
#pragma once

#include "backends/sim/SimCameraMotion.h"
#include "backends/sim/SimRandom.h"
#include "backends/sim/SimWorld.h"
#include "platform/ar/TrackingSource.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantri {

// How the tracker's frame departs from the room's: a point X of the room is reported at
// scale * R(heading) * X + translation, R turning about the vertical.
struct SimTrackingDrift {
    float scale = 1.0f;
    float heading = 0.0f; // radians
    SCNVector3 translation;
    double walked = 0.0; // metres the true camera has moved since the session began
    double turned = 0.0; // radians it has turned about the vertical

    SCNVector3 apply(const SCNVector3& point) const;
    SCNMatrix4 apply(const SCNMatrix4& pose) const; // rotation turned, position moved
    bool operator==(const SimTrackingDrift&) const = default;
};

class SimTrackingSource final : public TrackingSource {
public:
    // The camera follows the world's keyframes.
    explicit SimTrackingSource(SimWorld world);
    SimTrackingSource(SimWorld world, std::shared_ptr<const SimCameraMotion> motion);

    const SimWorld& world() const { return world_; }
    // The same world, shared with the pictures of the frames.
    const std::shared_ptr<const SimWorld>& sharedWorld() const { return sharedWorld_; }
    const std::shared_ptr<const SimCameraMotion>& motion() const { return motion_; }

    void run(const ARWorldTrackingConfiguration& configuration,
             ARSessionRunOptions options) override;
    void pause() override;
    TrackingResult nextFrame(double timestamp) override;

    // Ground truth of the latest frame: where the camera really was. Any thread.
    std::optional<SimPose> truePose() const;
    // Ground truth of the latest frame: how the tracker's frame departs from the room's.
    std::optional<SimTrackingDrift> drift() const;
    // The surface an anchor of this source stands for; empty for anything else.
    const SimSurface* surfaceForAnchor(ARAnchorIdentifier identifier) const;

    static constexpr int kProbeColumns = 12;
    static constexpr int kProbeRows = 24;

private:
    enum class Phase { initializing, relocalizing, tracking };

    struct PlaneTrack {
        std::size_t surface = 0;
        float cell = 0.0f;
        int columns = 0;
        int rows = 0;
        // Only the cells seen so far: a world may hold many large surfaces, and a grid for each
        // up front would cost memory for what the camera never looks at.
        std::unordered_set<std::uint32_t> seen;
        int seenCount = 0;
        int minColumn = 0, maxColumn = -1, minRow = 0, maxRow = -1;
        float originA = 0.0f, originB = 0.0f; // where the anchor was placed, on the surface
        std::optional<double> enoughSince;    // when enough of it had first been seen
        // The extent reported, on the surface (min u, max u, min v, max v), and when.
        std::array<float, 4> shown{};
        double shownAt = 0.0;
        SimTrackingDrift frame; // the tracker's frame when the plane was found
        std::shared_ptr<const ARPlaneAnchor> anchor;
    };

    struct Probe {
        std::size_t surface;
        float distance, a, b, facing;
    };

    struct ViewRays; // the camera's rays through screen points, precomputed per frame

    void forgetPlanes();
    std::vector<Probe> probe(SimRandom& rng, const ViewRays& rays, float& coverage) const;
    void markSeen(const std::vector<Probe>& probes, double timestamp);
    void startDrift(const SimPose& pose);
    void advanceDrift(const SimPose& pose);
    std::shared_ptr<const ARPlaneAnchor> makeAnchor(const PlaneTrack& track) const;
    std::shared_ptr<const ARPointCloud> sampleFeatures(SimRandom& rng, const ViewRays& rays,
                                                       const SimTrackingDrift& drift) const;
    SCNMatrix4 jittered(const SCNMatrix4& pose, SimRandom& rng) const;

    std::shared_ptr<const SimWorld> sharedWorld_;
    const SimWorld& world_; // *sharedWorld_
    std::shared_ptr<const SimCameraMotion> motion_;

    ARWorldTrackingConfiguration configuration_;
    bool running_ = false;
    bool everRun_ = false;
    Phase phase_ = Phase::initializing;
    std::optional<double> phaseStart_;
    std::optional<double> firstTimestamp_;
    std::uint64_t frameCount_ = 0;
    std::uint64_t generation_ = 0; // bumped when anchors are removed, so new ones get new ids
    struct Previous {
        double time;
        SimPose pose;
    };
    std::optional<Previous> previous_;

    // The drift of this session, drawn when it starts; absent until its first frame.
    struct DriftModel {
        float positionRate = 0.0f; // metres per metre walked
        SCNVector3 direction;
        float headingRate = 0.0f; // radians per radian turned, signed
        SimTrackingDrift now;
        SCNVector3 start; // where the session began
        // What the heading changes and the drift have added to where the camera is reported.
        SCNVector3 error;
        SimPose last;
        bool rebase = false; // the next step is a resume's jump, not a walk
    };
    std::optional<DriftModel> drift_;
    std::uint64_t sessions_ = 0; // fresh starts, so each draws its own drift

    std::vector<PlaneTrack> planes_;
    std::vector<std::size_t> detectionOrder_; // indices into planes_

    mutable std::mutex truthMutex_;
    std::optional<SimPose> truePose_;
    std::optional<SimTrackingDrift> trueDrift_;
    std::unordered_map<ARAnchorIdentifier, std::size_t> anchorSurfaces_;
};

} // namespace vantri
