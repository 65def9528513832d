// How well the tracking service knows where the camera is, and why when it knows only roughly.
#pragma once

#include <optional>
#include <string_view>

namespace vantri {

enum class ARTrackingState { notAvailable, limited, normal };

// Only meaningful while the state is limited; `none` otherwise.
enum class ARTrackingStateReason {
    none,
    initializing,
    excessiveMotion,
    insufficientFeatures,
    relocalizing
};

// Stable spellings for files and logs ("normal", "excessiveMotion", ...).
std::string_view toString(ARTrackingState state);
std::string_view toString(ARTrackingStateReason reason);
std::optional<ARTrackingState> trackingStateFromString(std::string_view text);
std::optional<ARTrackingStateReason> trackingStateReasonFromString(std::string_view text);

} // namespace vantri
