#include "platform/runloop/ARSteppedDriver.h"

#include "platform/foundation/MainQueue.h"
#include "platform/runloop/FrameLoop.h"

namespace vantri {

ARSteppedDriver::ARSteppedDriver(ARSCNView& view, std::shared_ptr<ManualClock> clock)
    : view_(view), clock_(std::move(clock)) {
    MainQueue::main().setClock(clock_);
}

void ARSteppedDriver::renderFrame() {
    ARSCNView* const views[] = {&view_};
    const double now = clock_->now();
    FrameLoop::updateTracking(views, now);
    FrameLoop::runMainQueue();
    FrameLoop::commitScenes(views, now);
    ++frames_;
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
