#include "hittest/FeatureHitTest.h"

#include "core/Angles.h"

#include <algorithm>
#include <cmath>

namespace vantri {
namespace {

// Cosines this far below the cone's own are outside it whatever acos rounds to: acos falls
// at least as steeply as its argument rises, and its error is far below this margin. Only points
// near or inside the cone pay for the arc cosine.
constexpr double kCosineMargin = 1.0e-5;

// The ray through a screen point of one frame: its camera's position, towards the point the
// view unprojects at depth 1. Reading the frame once keeps the origin, the direction and the
// feature points together while the tracker publishes the next frame.
ScreenRay screenRayOfFrame(const ARSCNView& view, const ARFrame& frame,
                           const CGPoint& screenPoint) {
    const SCNVector3 origin = frame.camera().transform().translation();
    const SCNVector3 far = frame.camera().unprojectPoint(
        {static_cast<float>(screenPoint.x), static_cast<float>(screenPoint.y), 1.0f},
        view.bounds().size);
    return ScreenRay{origin, (far - origin).normalized()};
}

} // namespace

std::optional<ScreenRay> screenRay(const ARSCNView& view, const CGPoint& screenPoint) {
    const auto frame = view.session()->currentFrame();
    if (!frame) {
        return std::nullopt;
    }
    return screenRayOfFrame(view, *frame, screenPoint);
}

std::vector<FeatureHitTestResult> featureHitTest(const ScreenRay& ray,
                                                 std::span<const SCNVector3> points,
                                                 float coneOpeningAngleInDegrees, float minDistance,
                                                 float maxDistance, int maxResults) {
    std::vector<FeatureHitTestResult> results;
    const float maxAngle = std::min(coneOpeningAngleInDegrees, 360.0f) * 0.5f / 180.0f * kPi;
    const double cosineBound = std::cos(static_cast<double>(maxAngle)) - kCosineMargin;
    const SCNVector3 origin = ray.origin;
    const SCNVector3 direction = ray.direction;

    for (const SCNVector3& point : points) {
        const SCNVector3 v = point - origin;
        const float t = direction.dot(v);
        const SCNVector3 hit = origin + direction * t;
        const float distance = (hit - origin).length();
        if (distance < minDistance || distance > maxDistance) {
            continue;
        }
        const float cosine = direction.dot(v.normalized());
        if (cosine < cosineBound) {
            continue;
        }
        // A cosine that rounds just past 1 gives NaN here, which the comparison lets through:
        // such a point lies on the ray.
        const float angle = std::acos(cosine);
        if (angle > maxAngle) {
            continue;
        }
        results.push_back({hit, distance, point, v.cross(direction).length()});
    }

    std::stable_sort(results.begin(), results.end(), [](const auto& a, const auto& b) {
        return a.distanceToRayOrigin < b.distanceToRayOrigin;
    });
    const std::size_t keep = maxResults <= 0 ? 0 : static_cast<std::size_t>(maxResults);
    if (results.size() > keep) {
        results.resize(keep);
    }
    return results;
}

std::vector<FeatureHitTestResult> featureHitTest(const ARSCNView& view, const CGPoint& screenPoint,
                                                 float coneOpeningAngleInDegrees, float minDistance,
                                                 float maxDistance, int maxResults) {
    const auto frame = view.session()->currentFrame();
    if (!frame || !frame->rawFeaturePoints()) {
        return {};
    }
    return featureHitTest(screenRayOfFrame(view, *frame, screenPoint),
                          frame->rawFeaturePoints()->points(), coneOpeningAngleInDegrees,
                          minDistance, maxDistance, maxResults);
}

} // namespace vantri
