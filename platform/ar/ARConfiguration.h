// What a session is asked to track, and how a run treats what was tracked before.
#pragma once

#include <cstdint>

namespace vantri {

enum class ARPlaneDetection : std::uint32_t { none = 0, horizontal = 1 };

class ARWorldTrackingConfiguration {
public:
    ARPlaneDetection planeDetection() const { return planeDetection_; }
    void setPlaneDetection(ARPlaneDetection detection) { planeDetection_ = detection; }

    bool operator==(const ARWorldTrackingConfiguration&) const = default;

private:
    ARPlaneDetection planeDetection_ = ARPlaneDetection::none;
};

using ARSessionRunOptions = std::uint32_t;
// Start tracking afresh instead of resuming where a paused session left off.
inline constexpr ARSessionRunOptions ARSessionRunOptionResetTracking = 1u << 0;
// Forget every anchor found so far; the view reports each as removed.
inline constexpr ARSessionRunOptions ARSessionRunOptionRemoveExistingAnchors = 1u << 1;

} // namespace vantri
