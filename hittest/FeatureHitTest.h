// Finds where the viewing ray through a screen point passes close to the tracker's raw feature
// points: the fallback for surfaces the tracker has not yet recognised as planes.
#pragma once

#include "platform/ar/ARSCNView.h"
#include "platform/foundation/CGGeometry.h"
#include "platform/scenegraph/SCNVector.h"

#include <optional>
#include <span>
#include <vector>

namespace vantri {

struct FeatureHitTestResult {
    // The feature point projected onto the ray.
    SCNVector3 position;
    // Metres from the ray's origin (the camera) to `position`.
    float distanceToRayOrigin = 0.0f;
    // The feature point itself.
    SCNVector3 featureHit;
    // Metres between the feature point and the ray.
    float featureDistanceToHitResult = 0.0f;

    bool operator==(const FeatureHitTestResult&) const = default;
};

struct ScreenRay {
    SCNVector3 origin;
    // Unit length, unless the unprojected point coincides with the camera.
    SCNVector3 direction;
};

// From the camera of the session's current frame through `screenPoint` (view coordinates);
// absent without a current frame.
std::optional<ScreenRay> screenRay(const ARSCNView& view, const CGPoint& screenPoint);

// The current frame's raw feature points inside a cone around the ray through `screenPoint`
// and between minDistance and maxDistance along it, nearest first (points at equal distance in
// the order the tracker reported them), at most maxResults of them. Empty without a frame or a
// point cloud.
std::vector<FeatureHitTestResult> featureHitTest(const ARSCNView& view, const CGPoint& screenPoint,
                                                 float coneOpeningAngleInDegrees, float minDistance,
                                                 float maxDistance, int maxResults);

// The same test along a given ray over a given list of points.
std::vector<FeatureHitTestResult> featureHitTest(const ScreenRay& ray,
                                                 std::span<const SCNVector3> points,
                                                 float coneOpeningAngleInDegrees, float minDistance,
                                                 float maxDistance, int maxResults);

} // namespace vantri
