#include "backends/sim/SimWorld.h"

#include <cmath>

namespace vantri {

std::array<SCNVector3, 4> SimSurface::corners() const {
    return {pointAt(-halfU, -halfV), pointAt(halfU, -halfV), pointAt(halfU, halfV),
            pointAt(-halfU, halfV)};
}

bool SimSurface::isDetectablePlane() const {
    return normal.y > 0.999f && featureDensity(texture) > 0.0f;
}

const SimSurface* SimWorld::surface(std::string_view wanted) const {
    for (const auto& s : surfaces) {
        if (s.name == wanted) {
            return &s;
        }
    }
    return nullptr;
}

std::optional<SimRayHit> SimWorld::raycast(const SCNVector3& origin, const SCNVector3& direction,
                                           float maxDistance) const {
    std::optional<SimRayHit> best;
    float nearest = maxDistance;
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        const SimSurface& s = surfaces[i];
        const float facing = direction.dot(s.normal);
        if (!(facing < 0.0f)) {
            continue; // seen from behind or edge-on
        }
        const SCNVector3 toCenter = s.center - origin;
        const float t = toCenter.dot(s.normal) / facing;
        if (!(t > 0.0f) || t >= nearest) {
            continue;
        }
        const SCNVector3 local = origin + direction * t - s.center;
        const float a = local.dot(s.u);
        const float b = local.dot(s.v);
        if (std::fabs(a) > s.halfU || std::fabs(b) > s.halfV) {
            continue;
        }
        nearest = t;
        best = SimRayHit{i, t, a, b};
    }
    return best;
}

SCNVector3 simLookAtAngles(const SCNVector3& position, const SCNVector3& target) {
    const SCNVector3 d = target - position;
    const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    // The camera looks down -z: heading 0 looks towards -z, and turns counter-clockwise seen
    // from above.
    return {std::atan2(d.y, horizontal), std::atan2(-d.x, -d.z), 0.0f};
}

} // namespace vantri
