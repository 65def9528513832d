// Runs an AR view's frame loop on a thread of its own at a steady frame rate, timed by the main
// queue's clock (a real clock in the desktop app). Each frame it renders the view's frame loop
// and then hands the latest committed draw list to `draw`, on that thread; the main thread
// meanwhile runs the main queue as usual, which is where the scene is stepped and committed.
#pragma once

#include "platform/ar/ARSCNView.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vantri {

class ARRenderThreadDriver {
public:
    // Called on the render thread once per frame; the list is empty until the main thread has
    // committed one.
    using DrawCallback =
        std::function<void(const ARSCNView& view, const std::shared_ptr<const SCNDrawList>& list)>;

    explicit ARRenderThreadDriver(std::shared_ptr<ARSCNView> view, double framesPerSecond = 60.0,
                                  DrawCallback draw = {});
    // Stops the thread first.
    ~ARRenderThreadDriver();
    ARRenderThreadDriver(const ARRenderThreadDriver&) = delete;
    ARRenderThreadDriver& operator=(const ARRenderThreadDriver&) = delete;

    // Starting twice, or stopping a stopped driver, does nothing.
    void start();
    // Returns once the render thread has finished its frame and ended.
    void stop();
    bool isRunning() const;
    std::uint64_t framesRendered() const { return frames_.load(); }

private:
    void loop();

    std::shared_ptr<ARSCNView> view_;
    double interval_;
    DrawCallback draw_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    std::atomic<std::uint64_t> frames_{0};
};

} // namespace vantri
