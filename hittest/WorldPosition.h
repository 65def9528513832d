// Turns a screen point into a position on a real surface: a detected plane when there is one
// under the point, otherwise the nearest raw feature point close to the viewing ray.
#pragma once

#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARSCNView.h"
#include "platform/foundation/CGGeometry.h"
#include "platform/scenegraph/SCNVector.h"

#include <memory>
#include <optional>

namespace vantri {

// What a world position stood on: a detected plane, or raw feature points.
enum class WorldHitKind { plane, featurePoint };

struct WorldPositionResult {
    // Absent when neither a plane nor a feature point was found.
    std::optional<SCNVector3> position;
    // Present only when the position lies on a detected plane anchor.
    std::shared_ptr<const ARPlaneAnchor> planeAnchor;

    // Absent when nothing was found.
    std::optional<WorldHitKind> hitKind() const {
        if (!position) {
            return std::nullopt;
        }
        return planeAnchor ? WorldHitKind::plane : WorldHitKind::featurePoint;
    }
};

// Cone, distances and count of the feature fallback.
inline constexpr float kWorldPositionConeOpeningAngleInDegrees = 5.0f;
inline constexpr float kWorldPositionMinDistance = 0.1f;
inline constexpr float kWorldPositionMaxDistance = 3.0f;
inline constexpr int kWorldPositionMaxResults = 1;

WorldPositionResult worldPosition(const ARSCNView& view, const CGPoint& screenPoint);

} // namespace vantri
