// Least-squares plane through measured points, and the area of a polygon of measured corners
// taken on the plane that fits them best. Lengths in metres, areas in square metres.
#pragma once

#include "platform/scenegraph/SCNVector.h"

#include <span>

namespace vantri {

class PlaneDetector {
public:
    // The plane (a, b, c, d) with unit normal (a, b, c) and a·x + b·y + c·z = d that fits the
    // points best. The normal's sign is whatever the decomposition gives. An empty list has no
    // plane: the result is all zeros.
    static SCNVector4 detectPlaneWithPoints(std::span<const SCNVector3> points);
};

struct PlaneFromPoints {
    SCNVector3 normal;
    SCNVector3 point; // on the plane, on the first axis the normal is not perpendicular to
};

PlaneFromPoints planeFromPoints(std::span<const SCNVector3> points);

// Signed area of the closed polygon (first corner not repeated) measured on its fitted plane.
// Zero with fewer than three corners, a degenerate normal, or a corner 5 m or more off the plane.
float polygonArea(std::span<const SCNVector3> corners);

// Signed area of the polygon projected along the normal's largest component, scaled back to the
// plane with that normal.
float projectedPolygonArea(std::span<const SCNVector3> corners, const SCNVector3& normal);

} // namespace vantri
