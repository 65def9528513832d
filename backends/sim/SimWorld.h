// A simulated room: flat rectangular surfaces in metres (boxes are their six faces), the camera
// that looks at them, how the tracker behaves, and how the camera moves. The surfaces are the
// ground truth every measurement is checked against: each has a name and its true corners.
#pragma once

#include "backends/sim/SimTexture.h"
#include "platform/foundation/CGGeometry.h"
#include "platform/scenegraph/SCNVector.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantri {

// One rectangle. u and v are its in-plane axes and normal = u x v points to the side it is
// seen from; the surface cannot be seen from behind (rooms and boxes are closed).
struct SimSurface {
    std::string name;
    SCNVector3 center;
    SCNVector3 u{1, 0, 0};
    SCNVector3 v{0, 0, 1};
    SCNVector3 normal{0, 1, 0};
    float halfU = 0.0f;
    float halfV = 0.0f;
    SimTexture texture = SimTexture::paint;
    SimColor color{1, 1, 1};

    float width() const { return 2.0f * halfU; }
    float height() const { return 2.0f * halfV; }
    // Counter-clockwise seen from the front: (-u, -v), (+u, -v), (+u, +v), (-u, +v).
    std::array<SCNVector3, 4> corners() const;
    // Faces up and carries texture: the tracker can report it as a horizontal plane.
    bool isDetectablePlane() const;
    // The point at (a, b) metres from the centre along u and v.
    SCNVector3 pointAt(float a, float b) const { return center + u * a + v * b; }
};

struct SimCameraSettings {
    float verticalFieldOfViewDegrees = 63.0f;
    CGSize screen{375.0, 812.0}; // points
};

// How much a hand holding a phone wobbles: the standard deviation of the position (metres) and
// of each angle (radians). Zero is a tripod.
struct SimHandTremor {
    float position = 0.0f;
    float rotation = 0.0f;
    bool operator==(const SimHandTremor&) const = default;
};

struct SimTrackingParameters {
    std::uint64_t seed = 1;
    // Raw feature points per frame; 0 reports no point cloud at all.
    int featurePoints = 500;
    // Depth error of a feature point 1 m away (metres, one standard deviation); it grows with
    // the square of the distance, as a stereo depth estimate's does, and is cut off at 4 sigma.
    float featureNoise = 0.002f;
    float maximumFeatureDistance = 6.0f;
    // Jitter of the reported camera pose, one standard deviation per axis.
    float positionNoise = 0.0002f;      // metres
    float rotationNoise = 0.0001f;      // radians
    double initializingDuration = 0.5;  // seconds after a fresh start
    double relocalizingDuration = 0.75; // seconds after resuming
    // Area of a surface (square metres) that must have been seen before it becomes a plane; 0
    // finds a plane at the first look at it.
    float planeDetectionArea = 0.04f;
    // Seconds from enough of a surface seen to its plane reported: a tracker wants the points
    // on it to agree over several frames first.
    double planeDetectionDelay = 0.0;
    // How a found plane's extent follows what has been seen of its surface: each edge closes
    // the gap with this time constant (seconds); 0 reports all that was seen at once.
    double planeGrowthTime = 0.0;
    float planeCoverageCell = 0.05f; // metres, the grain of what counts as seen
    float maximumPlaneDistance = 4.0f;
    float excessiveMotionSpeed = 1.5f;    // metres a second
    float excessiveMotionTurnRate = 3.5f; // radians a second
    // Below this share of the view showing trackable detail, features are insufficient.
    float minimumFeatureCoverage = 0.08f;
    // The hand of a person aiming the phone: half a millimetre and half a milliradian.
    SimHandTremor handTremor{0.0005f, 0.0005f};
    // Drift of the tracker's own frame against the room. It grows with the path the camera has
    // walked and turned since the session began and moves the reported camera, the feature
    // points and the planes found alike, as a real tracker's map lives in its own estimate.
    // End-point error per metre walked (fraction) of a typical session; each session draws a
    // rate from half to one and a half times this, and a direction, mostly level.
    float positionDrift = 0.0f;
    // Heading error per radian the camera turns about the vertical (radians per radian); each
    // session draws a rate from half to one and a half times this, and a sense.
    float headingDrift = 0.0f;
    // The largest scale error of a session (fraction): each session's map is the room times a
    // factor 1 + e, with e drawn from a normal distribution of a third of this, cut off at it.
    float scaleError = 0.0f;

    bool operator==(const SimTrackingParameters&) const = default;
};

// The budgets the feature point cloud is usually run with.
inline constexpr std::array<int, 5> kFeaturePointPresets{0, 50, 500, 2000, 5000};

// Where the camera is at a moment of its path. Angles in radians, in the camera's convention
// (pitch x, heading y, roll z; see ARCamera::eulerAngles).
struct SimKeyframe {
    double time = 0.0;
    SCNVector3 position;
    SCNVector3 eulerAngles;
};

struct SimRayHit {
    std::size_t surface = 0;
    float distance = 0.0f;
    float a = 0.0f; // along u from the centre
    float b = 0.0f; // along v from the centre
};

class SimWorld {
public:
    std::string name;
    SimCameraSettings camera;
    SimTrackingParameters tracking;
    // The named profile `tracking` started from, when one was named (SimTrackingProfiles.h).
    std::optional<std::string> trackingProfile;
    std::vector<SimSurface> surfaces;
    // At least one; a single keyframe holds the camera still.
    std::vector<SimKeyframe> keyframes{SimKeyframe{}};
    bool loop = false;

    // By name; boxes are named "<box>.top", ".bottom", ".left" (-x), ".right" (+x),
    // ".back" (-z) and ".front" (+z), before the box's yaw.
    const SimSurface* surface(std::string_view name) const;
    // The nearest surface that a ray from `origin` along the unit `direction` meets from its
    // front within `maxDistance`.
    std::optional<SimRayHit> raycast(const SCNVector3& origin, const SCNVector3& direction,
                                     float maxDistance) const;
};

// Turns the camera at `position` towards `target` with no roll (pitch x, heading y, roll z).
SCNVector3 simLookAtAngles(const SCNVector3& position, const SCNVector3& target);

} // namespace vantri
