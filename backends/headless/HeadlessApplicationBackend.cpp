#include "backends/headless/HeadlessApplicationBackend.h"

#include "platform/foundation/MainQueue.h"

#include <algorithm>
#include <cmath>

namespace vantri {

std::shared_ptr<HeadlessApplicationBackend>
HeadlessApplicationBackend::create(std::shared_ptr<ManualClock> clock, Options options,
                                   std::string* error) {
    const auto refuse = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        return std::shared_ptr<HeadlessApplicationBackend>();
    };
    if (!clock) {
        return refuse("the headless main loop needs a manual clock");
    }
    if (!std::isfinite(options.frameInterval) || options.frameInterval <= 0.0) {
        return refuse("frame interval: expected a positive number of seconds");
    }
    if (!std::isfinite(options.duration) || options.duration < 0.0) {
        return refuse("duration: expected zero or more seconds");
    }
    return std::shared_ptr<HeadlessApplicationBackend>(
        new HeadlessApplicationBackend(std::move(clock), options));
}

void HeadlessApplicationBackend::addTouch(UITouch touch) {
    // Keep the script sorted; a touch at the same time as others goes after them.
    const auto at = std::upper_bound(
        touches_.begin() + static_cast<std::ptrdiff_t>(nextTouch_), touches_.end(), touch,
        [](const UITouch& a, const UITouch& b) { return a.timestamp < b.timestamp; });
    touches_.insert(at, touch);
}

void HeadlessApplicationBackend::addTap(CGPoint point, double time, double holdFor, int finger) {
    addTouch({finger, UITouchPhase::began, point, time});
    addTouch({finger, UITouchPhase::ended, point, time + std::max(0.0, holdFor)});
}

void HeadlessApplicationBackend::setFrameHandler(std::function<void(double)> handler) {
    frameHandler_ = std::move(handler);
}

void HeadlessApplicationBackend::stop(int status) {
    stopStatus_ = status;
}

void HeadlessApplicationBackend::applicationWillLaunch(UIApplication&) {
    MainQueue::main().setClock(clock_);
    launchTime_ = clock_->now();
}

void HeadlessApplicationBackend::deliverDueTouches(UIApplication& application, double now) {
    const double sinceLaunch = now - *launchTime_;
    while (nextTouch_ < touches_.size() && touches_[nextTouch_].timestamp <= sinceLaunch + 1e-9) {
        UITouch touch = touches_[nextTouch_++];
        touch.timestamp = now;
        application.sendTouch(touch);
        // What the touch set off (a target-action, a gesture) runs before the next touch.
        MainQueue::main().runDue();
    }
}

int HeadlessApplicationBackend::runMainLoop(UIApplication& application) {
    if (!launchTime_) {
        applicationWillLaunch(application);
    }
    const double end = *launchTime_ + options_.duration;
    MainQueue& queue = MainQueue::main();
    // Frame n runs at launch + n x interval, computed from n rather than summed, so long runs
    // do not drift.
    for (std::size_t frame = 0;; ++frame) {
        const double now = *launchTime_ + static_cast<double>(frame) * options_.frameInterval;
        if (now > end + 1e-9) {
            break;
        }
        clock_->setNow(std::max(now, clock_->now()));
        queue.runDue();
        deliverDueTouches(application, clock_->now());
        if (frameHandler_) {
            frameHandler_(clock_->now());
        }
        queue.runDue();
        ++framesRun_;
        if (stopStatus_) {
            break;
        }
    }
    return stopStatus_.value_or(0);
}

} // namespace vantri
