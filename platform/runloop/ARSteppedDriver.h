// Runs one AR view through the frame loop on the calling thread against a manual clock: each
// step moves the clock and runs a frame of the loop for that view (tracking, the main queue,
// the scene's commit), so the delegate's blocks and the scene's step for that frame have all
// run when it returns. Tests and benchmarks of a view on its own use it; every run with the
// same steps gives the same frames.
#pragma once

#include "platform/ar/ARSCNView.h"
#include "platform/foundation/Clock.h"

#include <cstdint>
#include <memory>

namespace vantri {

class ARSteppedDriver {
public:
    static constexpr double kFrameInterval = 1.0 / 60.0;

    // Makes `clock` the main queue's clock, so scene animations and delayed blocks follow it.
    ARSteppedDriver(ARSCNView& view, std::shared_ptr<ManualClock> clock);

    // Runs a frame at the clock's current time.
    void renderFrame();
    // Advances the clock by `seconds`, then runs a frame.
    void step(double seconds = kFrameInterval);
    void stepFrames(int count, double seconds = kFrameInterval);

    double now() const { return clock_->now(); }
    std::uint64_t framesRendered() const { return frames_; }

private:
    ARSCNView& view_;
    std::shared_ptr<ManualClock> clock_;
    std::uint64_t frames_ = 0;
};

} // namespace vantri
