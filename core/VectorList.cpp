#include "core/VectorList.h"

namespace vantri {

std::optional<SCNVector3> average(std::span<const SCNVector3> points) {
    if (points.empty()) {
        return std::nullopt;
    }
    SCNVector3 sum{0.0f, 0.0f, 0.0f};
    for (const auto& p : points) {
        sum += p;
    }
    const float count = static_cast<float>(points.size());
    return SCNVector3{sum.x / count, sum.y / count, sum.z / count};
}

} // namespace vantri
