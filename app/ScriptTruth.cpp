#include "app/ScriptTruth.h"

#include <cmath>

namespace vantri {

namespace {

struct Vec {
    double x, y, z;
};

Vec widened(const SCNVector3& v) {
    return {v.x, v.y, v.z};
}

} // namespace

double trueLength(const SCNVector3& a, const SCNVector3& b) {
    const Vec p = widened(a), q = widened(b);
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) +
                     (p.z - q.z) * (p.z - q.z));
}

double trueArea(std::span<const SCNVector3> corners) {
    const std::size_t count = corners.size();
    if (count < 3) {
        return 0.0;
    }
    // Taken relative to the first corner, so that a room far from the origin loses no digits to
    // the products of large coordinates.
    const Vec origin = widened(corners[0]);
    const auto at = [&](std::size_t i) {
        const Vec v = widened(corners[i % count]);
        return Vec{v.x - origin.x, v.y - origin.y, v.z - origin.z};
    };
    Vec n{0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < count; ++i) {
        const Vec a = at(i), b = at(i + 1);
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return 0.5 * std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
}

} // namespace vantri
