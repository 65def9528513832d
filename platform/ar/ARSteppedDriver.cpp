/*
 * Drives an AR view in fixed steps on a manual clock: each step advances the clock, renders a
 * frame at the new time and drains the main queue, so every frame's queued work is done before the
 * next step.
 */
#include "platform/ar/ARSteppedDriver.h"

#include "platform/foundation/MainQueue.h"

namespace vantri {

ARSteppedDriver::ARSteppedDriver(ARSCNView& view, std::shared_ptr<ManualClock> clock)
    : view_(view), clock_(std::move(clock)) {
    MainQueue::main().setClock(clock_);
}

void ARSteppedDriver::renderFrame() {
    view_.renderFrameAtTime(clock_->now());
    ++frames_;
    MainQueue::main().runUntilIdle();
}

void ARSteppedDriver::step(double seconds) {
    clock_->advance(seconds);
    renderFrame();
}

void ARSteppedDriver::stepFrames(int count, double seconds) {
    for (int i = 0; i < count; ++i) {
        step(seconds);
    }
}

} // namespace vantri
