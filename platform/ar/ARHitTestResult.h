// A place where a ray from a screen point meets something the tracker knows.
#pragma once

#include "platform/ar/ARAnchor.h"

#include <cstdint>

namespace vantri {

using ARHitTestResultType = std::uint32_t;
inline constexpr ARHitTestResultType ARHitTestResultTypeFeaturePoint = 1u << 0;
inline constexpr ARHitTestResultType ARHitTestResultTypeEstimatedHorizontalPlane = 1u << 1;
// Detected planes taken as endless.
inline constexpr ARHitTestResultType ARHitTestResultTypeExistingPlane = 1u << 3;
// Detected planes within their estimated extent.
inline constexpr ARHitTestResultType ARHitTestResultTypeExistingPlaneUsingExtent = 1u << 4;

struct ARHitTestResult {
    ARHitTestResultType type = 0;
    // Metres from the camera along the ray.
    float distance = 0.0f;
    // Relative to the anchor, and in the world; the fourth column is the hit point. Both are
    // oriented like the anchor.
    SCNMatrix4 localTransform;
    SCNMatrix4 worldTransform;
    // May be empty, or an anchor of another kind than a plane.
    ARAnchorRef anchor;
};

} // namespace vantri
