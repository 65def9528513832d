#include "hittest/WorldPosition.h"

#include "core/VectorList.h"
#include "hittest/FeatureHitTest.h"

#include <vector>

namespace vantri {

WorldPositionResult worldPosition(const ARSCNView& view, const CGPoint& screenPoint) {
    const auto planeHits = view.hitTest(screenPoint, ARHitTestResultTypeExistingPlaneUsingExtent);
    if (!planeHits.empty()) {
        const ARHitTestResult& hit = planeHits.front();
        return {hit.worldTransform.translation(),
                std::dynamic_pointer_cast<const ARPlaneAnchor>(hit.anchor)};
    }

    const auto features = featureHitTest(view, screenPoint, kWorldPositionConeOpeningAngleInDegrees,
                                         kWorldPositionMinDistance, kWorldPositionMaxDistance,
                                         kWorldPositionMaxResults);
    if (features.empty()) {
        return {};
    }
    std::vector<SCNVector3> positions;
    positions.reserve(features.size());
    for (const auto& f : features) {
        positions.push_back(f.position);
    }
    return {average(positions), nullptr};
}

} // namespace vantri
