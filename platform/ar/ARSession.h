// A world-tracking session: runs a configuration on its tracking source, publishes each frame
// the source makes as the current frame, and tells its observers when tracking changes or
// fails. currentFrame() may be read from any thread while the tracking side makes the next one.
#pragma once

#include "platform/ar/ARConfiguration.h"
#include "platform/ar/ARFrame.h"
#include "platform/ar/TrackingSource.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vantri {

class ARSession;

// Both callbacks arrive on the tracking side's thread (the session's queue), never under a
// lock of the session's, so they may call back into it.
class ARSessionObserver {
public:
    virtual ~ARSessionObserver() = default;
    virtual void sessionDidFailWithError(ARSession& /*session*/, const NSError& /*error*/) {}
    // Also for the first frame of every run.
    virtual void sessionCameraDidChangeTrackingState(ARSession& /*session*/,
                                                     const ARCamera& /*camera*/) {}
};

class ARSession {
public:
    // Without a source the session takes a new one from the process's default factory (see
    // setDefaultTrackingSourceFactory), or has none when no factory is set.
    explicit ARSession(std::shared_ptr<TrackingSource> source = nullptr);
    ARSession(const ARSession&) = delete;
    ARSession& operator=(const ARSession&) = delete;

    // Replaces the source; a running session pauses the old one and runs the new one afresh.
    void setTrackingSource(std::shared_ptr<TrackingSource> source);
    std::shared_ptr<TrackingSource> trackingSource() const;

    // A fresh start on every run: with reset tracking the current frame is cleared until the
    // source delivers again. Without a source the session runs but makes no frames.
    void runWithConfiguration(const ARWorldTrackingConfiguration& configuration,
                              ARSessionRunOptions options = 0);
    void pause();
    bool isRunning() const;
    std::optional<ARWorldTrackingConfiguration> configuration() const;

    // The latest frame, or empty before the first one after a run.
    ARFrameRef currentFrame() const;

    // Held weakly; set from any thread.
    void setDelegate(std::weak_ptr<ARSessionObserver> observer);

    // What a new session runs on, chosen by the program before the app starts: a simulated
    // world, a recorded session or a device. Each new session gets its own source from it. An
    // empty factory leaves new sessions without a source.
    using TrackingSourceFactory = std::function<std::shared_ptr<TrackingSource>()>;
    static void setDefaultTrackingSourceFactory(TrackingSourceFactory factory);

    // The tracking side, once per rendered frame: asks the source for the frame at `timestamp`,
    // publishes it and reports tracking changes. Returns the new frame, or empty when there is
    // none (not running, nothing new, or the source failed).
    ARFrameRef update(double timestamp);

private:
    friend class ARSCNView;
    // The view passes the session's callbacks on to its own delegate.
    void setViewObserver(std::weak_ptr<ARSessionObserver> observer);
    template <typename Call> void notify(Call&& call);

    mutable std::mutex mutex_; // everything below but the source's own state
    std::mutex sourceMutex_;   // one call into the source at a time
    std::shared_ptr<TrackingSource> source_;
    std::optional<ARWorldTrackingConfiguration> configuration_;
    bool running_ = false;
    ARFrameRef currentFrame_;
    // The state last reported to observers; reset by every run.
    std::optional<std::pair<ARTrackingState, ARTrackingStateReason>> reportedState_;
    std::weak_ptr<ARSessionObserver> delegate_;
    std::weak_ptr<ARSessionObserver> viewObserver_;
};

} // namespace vantri
