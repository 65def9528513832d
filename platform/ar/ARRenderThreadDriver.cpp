/*
 * Owns one render thread that calls the view's frame loop and then the draw callback at a fixed
 * interval until it is stopped. mutex_ guards the thread handle and the stop flag, and wake_ lets
 * stop cut a wait short.
 */
#include "platform/ar/ARRenderThreadDriver.h"

#include "platform/foundation/MainQueue.h"

#include <chrono>

namespace vantri {

ARRenderThreadDriver::ARRenderThreadDriver(std::shared_ptr<ARSCNView> view, double framesPerSecond,
                                           DrawCallback draw)
    : view_(std::move(view)),
      interval_(framesPerSecond > 0.0 && framesPerSecond <= 1000.0 ? 1.0 / framesPerSecond
                                                                   : 1.0 / 60.0),
      draw_(std::move(draw)) {}

ARRenderThreadDriver::~ARRenderThreadDriver() {
    stop();
}

void ARRenderThreadDriver::start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) {
        return;
    }
    stopRequested_ = false;
    thread_ = std::thread([this] { loop(); });
}

void ARRenderThreadDriver::stop() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        // The handle is moved out and joined only after the lock is released, because the loop
        // needs mutex_ to see the flag; joining while holding the lock would never return.
        thread = std::move(thread_);
    }
    wake_.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

bool ARRenderThreadDriver::isRunning() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable() && !stopRequested_;
}

void ARRenderThreadDriver::loop() {
    using Steady = std::chrono::steady_clock;
    const auto interval =
        std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(interval_));
    auto deadline = Steady::now();
    for (;;) {
        view_->renderFrameAtTime(MainQueue::main().clock().now());
        if (draw_) {
            draw_(*view_, view_->drawLists().latest());
        }
        ++frames_;
        deadline += interval;
        // A frame that ran late does not make the next ones rush to catch up.
        const auto now = Steady::now();
        if (deadline < now) {
            deadline = now;
        }
        std::unique_lock lock(mutex_);
        // The loop renders before it checks the flag, so each start renders at least one frame.
        if (wake_.wait_until(lock, deadline, [this] { return stopRequested_; })) {
            return;
        }
    }
}

} // namespace vantri
