// What stands behind a session: a simulated world, a recorded session or a device's tracker.
// The session serialises every call, so a source need not be thread-safe; run() and pause()
// come from the main thread and nextFrame() from the thread that renders.
#pragma once

#include "platform/ar/ARConfiguration.h"
#include "platform/ar/ARFrame.h"
#include "platform/services/NSError.h"

#include <optional>
#include <string_view>

namespace vantri {

inline constexpr std::string_view ARErrorDomain = "ARErrorDomain";
// Codes in ARErrorDomain that our sources use.
inline constexpr int ARErrorCodeSensorFailed = 102;
inline constexpr int ARErrorCodeWorldTrackingFailed = 200;

struct TrackingResult {
    // Empty when the source has nothing new for this time (paused, or a recording that ended).
    ARFrameRef frame;
    // Set when the source has failed for good; the session stops and tells its observers.
    std::optional<NSError> error;
};

class TrackingSource {
public:
    virtual ~TrackingSource() = default;

    // Starts, or resumes after pause(). With ARSessionRunOptionResetTracking the source starts
    // afresh; with ARSessionRunOptionRemoveExistingAnchors its next frame holds no old anchor.
    virtual void run(const ARWorldTrackingConfiguration& configuration,
                     ARSessionRunOptions options) = 0;
    virtual void pause() = 0;
    // The frame at `timestamp` (seconds on the driver's clock, never decreasing).
    virtual TrackingResult nextFrame(double timestamp) = 0;
};

} // namespace vantri
