/*
 * Implements the session and the process-wide default source factory. The session's own state sits
 * under mutex_, while sourceMutex_ lets only one call at a time reach the source; it is always
 * taken before mutex_. mutex_ is released before any call into the source, so currentFrame()
 * readers never wait on a slow source. update() asks the source for a frame, publishes it and
 * records the tracking state under mutex_, and only after dropping both locks tells the observers
 * of a failure or a tracking change.
 */
#include "platform/ar/ARSession.h"

#include <utility>
#include <vector>

namespace vantri {

namespace {

// The factory is set and read from any thread, so it is guarded by its own mutex.
struct Defaults {
    std::mutex mutex;
    ARSession::TrackingSourceFactory factory;
};

// Never destroyed: a session made while the process winds down still finds its defaults.
Defaults& defaults() {
    static auto* d = new Defaults;
    return *d;
}

std::shared_ptr<TrackingSource> defaultTrackingSource() {
    // The factory is copied under the lock and called outside it, so a factory that sets the
    // default itself cannot deadlock.
    ARSession::TrackingSourceFactory factory;
    {
        std::lock_guard lock(defaults().mutex);
        factory = defaults().factory;
    }
    return factory ? factory() : nullptr;
}

} // namespace

void ARSession::setDefaultTrackingSourceFactory(TrackingSourceFactory factory) {
    std::lock_guard lock(defaults().mutex);
    defaults().factory = std::move(factory);
}

// An explicit source wins; only a null one consults the default factory, which may also yield
// null.
ARSession::ARSession(std::shared_ptr<TrackingSource> source)
    : source_(source ? std::move(source) : defaultTrackingSource()) {}

void ARSession::setTrackingSource(std::shared_ptr<TrackingSource> source) {
    // Same order as update(): sourceMutex_ first keeps update() from calling the old source while
    // it is swapped.
    std::lock_guard sourceLock(sourceMutex_);
    std::unique_lock lock(mutex_);
    // Setting the same source again, or null over null, does nothing, so a running source is not
    // paused and restarted.
    if (source == source_) {
        return;
    }
    auto old = std::exchange(source_, std::move(source));
    const bool running = running_;
    const auto configuration = configuration_;
    // Clearing the frame hides the old source's last frame, and clearing the reported state makes
    // the new source's first frame count as a tracking change.
    if (running) {
        currentFrame_.reset();
        reportedState_.reset();
    }
    lock.unlock();
    if (running) {
        if (old) {
            old->pause();
        }
        if (source_) {
            // The new source starts with reset tracking and no anchors, since nothing it knows
            // carries over from the old one.
            source_->run(*configuration,
                         ARSessionRunOptionResetTracking | ARSessionRunOptionRemoveExistingAnchors);
        }
    }
}

std::shared_ptr<TrackingSource> ARSession::trackingSource() const {
    std::lock_guard lock(mutex_);
    return source_;
}

void ARSession::runWithConfiguration(const ARWorldTrackingConfiguration& configuration,
                                     ARSessionRunOptions options) {
    std::lock_guard sourceLock(sourceMutex_);
    std::shared_ptr<TrackingSource> source;
    {
        std::lock_guard lock(mutex_);
        configuration_ = configuration;
        running_ = true;
        // Resetting the reported state makes the first frame of this run notify observers even if
        // its state equals the last run's.
        reportedState_.reset();
        if (options & ARSessionRunOptionResetTracking) {
            currentFrame_.reset();
        }
        source = source_;
    }
    if (source) {
        source->run(configuration, options);
    }
}

void ARSession::pause() {
    std::lock_guard sourceLock(sourceMutex_);
    std::shared_ptr<TrackingSource> source;
    {
        std::lock_guard lock(mutex_);
        // Pausing a paused session returns without calling the source, so repeated pauses reach it
        // once.
        if (!running_) {
            return;
        }
        running_ = false;
        source = source_;
    }
    if (source) {
        source->pause();
    }
}

bool ARSession::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::optional<ARWorldTrackingConfiguration> ARSession::configuration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}

ARFrameRef ARSession::currentFrame() const {
    std::lock_guard lock(mutex_);
    return currentFrame_;
}

void ARSession::setDelegate(std::weak_ptr<ARSessionObserver> observer) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(observer);
}

void ARSession::setViewObserver(std::weak_ptr<ARSessionObserver> observer) {
    std::lock_guard lock(mutex_);
    viewObserver_ = std::move(observer);
}

// Observers are locked into strong references under mutex_ and called outside it, the delegate
// before the view observer; an expired one is skipped.
template <typename Call> void ARSession::notify(Call&& call) {
    std::vector<std::shared_ptr<ARSessionObserver>> observers;
    {
        std::lock_guard lock(mutex_);
        for (const auto* weak : {&delegate_, &viewObserver_}) {
            if (auto observer = weak->lock()) {
                observers.push_back(std::move(observer));
            }
        }
    }
    for (const auto& observer : observers) {
        call(*observer);
    }
}

ARFrameRef ARSession::update(double timestamp) {
    ARFrameRef frame;
    std::optional<NSError> failure;
    bool stateChanged = false;
    {
        std::lock_guard sourceLock(sourceMutex_);
        std::shared_ptr<TrackingSource> source;
        {
            std::lock_guard lock(mutex_);
            // Not running or no source: the source is not asked, and the result is empty.
            if (!running_ || !source_) {
                return nullptr;
            }
            source = source_;
        }
        // Only sourceMutex_ is held here, so currentFrame() stays readable while the source works.
        TrackingResult result = source->nextFrame(timestamp);
        {
            std::lock_guard lock(mutex_);
            // An error wins over a frame in the same result and stops the session.
            if (result.error) {
                running_ = false;
                failure = std::move(result.error);
            } else if (result.frame) {
                frame = std::move(result.frame);
                currentFrame_ = frame;
                const std::pair state{frame->camera().trackingState(),
                                      frame->camera().trackingStateReason()};
                // Only a new (state, reason) pair notifies: normal/none then limited/relocalizing
                // reports once, and repeating limited/relocalizing reports nothing.
                stateChanged = reportedState_ != state;
                reportedState_ = state;
            }
        }
        // The source is paused while sourceMutex_ is still held, so no other call reaches it
        // between its failure and its pause.
        if (failure) {
            source->pause();
        }
    }
    // Observers run with no session lock held, so they may run or pause the session from the
    // callback.
    if (failure) {
        notify([&](ARSessionObserver& o) { o.sessionDidFailWithError(*this, *failure); });
        return nullptr;
    }
    if (stateChanged) {
        notify([&](ARSessionObserver& o) {
            o.sessionCameraDidChangeTrackingState(*this, frame->camera());
        });
    }
    return frame;
}

} // namespace vantri
