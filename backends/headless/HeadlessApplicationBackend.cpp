#include "backends/headless/HeadlessApplicationBackend.h"

#include "backends/paint/OverlayPainter.h"
#include "platform/foundation/MainQueue.h"
#include "platform/services/PHPhotoLibrary.h"
#include "platform/ui/UIScreen.h"

#include <algorithm>
#include <cmath>

namespace vantri {

// Draws the frames a script asked for: each AR view's picture through its own renderer, then
// the views painted over it in view order.
class HeadlessApplicationBackend::Presenter final : public FramePresenter {
public:
    void presentFrame(const FrameContext& frame) override {
        if (waiting_.empty()) {
            return;
        }
        std::shared_ptr<UIImage> picture;
        if (!frame.window) {
            error_ = "there is no window to draw yet";
        } else {
            error_.clear();
            const double scale = UIScreen::mainScreen().scale();
            picture =
                painter_.paintScreen(*frame.window, scale, frame.time, [&](const UIView& host) {
                    const auto* view = dynamic_cast<const ARSCNView*>(&host);
                    const auto renderer = view ? view->renderer() : nullptr;
                    if (!renderer) {
                        return std::shared_ptr<UIImage>();
                    }
                    auto image = renderer->renderView(*view, scale);
                    if (!image && error_.empty()) {
                        error_ = "the AR view's picture could not be drawn";
                    }
                    return image;
                });
            if (!picture && error_.empty()) {
                error_ = "the screen is not a size a picture can have";
            }
            ++drawn_;
        }
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& done : waiting) {
            done(picture);
        }
    }

    std::vector<PictureHandler> waiting_;
    std::string error_;
    std::size_t drawn_ = 0;

private:
    OverlayPainter painter_;
};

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
    auto backend = std::shared_ptr<HeadlessApplicationBackend>(
        new HeadlessApplicationBackend(std::move(clock), options));
    backend->presenter_ = std::make_shared<Presenter>();
    return backend;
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

void HeadlessApplicationBackend::requestPicture(PictureHandler done) {
    if (done) {
        presenter_->waiting_.push_back(std::move(done));
    }
}

std::string HeadlessApplicationBackend::pictureError() const {
    return presenter_->error_;
}

std::size_t HeadlessApplicationBackend::picturesDrawn() const {
    return presenter_->drawn_;
}

void HeadlessApplicationBackend::stop(int status) {
    stopStatus_ = status;
}

void HeadlessApplicationBackend::applicationWillLaunch(UIApplication&) {
    MainQueue::main().setClock(clock_);
    launchTime_ = clock_->now();
}

std::vector<UITouch> HeadlessApplicationBackend::dueTouches(double now) {
    std::vector<UITouch> due;
    const double sinceLaunch = now - *launchTime_;
    while (nextTouch_ < touches_.size() && touches_[nextTouch_].timestamp <= sinceLaunch + 1e-9) {
        UITouch touch = touches_[nextTouch_++];
        touch.timestamp = now;
        due.push_back(touch);
    }
    return due;
}

int HeadlessApplicationBackend::runMainLoop(UIApplication& application) {
    if (!launchTime_) {
        applicationWillLaunch(application);
    }
    const double end = *launchTime_ + options_.duration;
    FrameLoop loop;
    // Frame n runs at launch + n x interval, computed from n rather than summed, so long runs
    // do not drift.
    for (std::size_t frame = 0;; ++frame) {
        const double now = frame > 0 && schedule_
                               ? schedule_(frame, clock_->now())
                               : *launchTime_ + static_cast<double>(frame) * options_.frameInterval;
        if (!(now <= end + 1e-9)) {
            break;
        }
        clock_->setNow(std::max(now, clock_->now()));
        const double t = clock_->now();
        const std::vector<UITouch> touches = dueTouches(t);
        loop.runFrame(application, t, touches, presenter_.get());
        // What the frame handed to the photo library's own thread is done before the next
        // frame, whose main queue then runs what it posted: a run never depends on how fast
        // that thread happened to be.
        PHPhotoLibrary::sharedPhotoLibrary().waitUntilIdle();
        if (frameHandler_) {
            frameHandler_(t);
        }
        ++framesRun_;
        if (stopStatus_) {
            break;
        }
    }
    // Whoever still waits for a picture hears that none will come.
    auto waiting = std::move(presenter_->waiting_);
    presenter_->waiting_.clear();
    for (auto& done : waiting) {
        done(nullptr);
    }
    return stopStatus_.value_or(0);
}

} // namespace vantri
