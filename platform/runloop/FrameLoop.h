// The app's frame loop, written once for every backend. Each frame, in this order:
//   1. the clock has moved to the frame's time (the backend moves it: a manual clock in whole
//      frames headless, the real clock on the desktop);
//   2. every AR view on screen asks its session's tracking source for the frame, camera picture
//      included (ARSCNView::updateTracking);
//   3. ... which queues the anchor nodes' changes, and the view's delegate hears of the anchor
//      changes and of the frame, posting its blocks to the main queue;
//   4. the frame's touches are delivered to the key window, each followed by what it set off;
//   5. the main queue runs what is due, in order, and what those blocks post in turn;
//   6. each AR view's scene steps its actions and animations and commits its draw list;
//   7. and 8. the presenter draws: each AR view's picture through its renderer, and the views
//      painted over it in view order and composited (only when the backend wants a picture).
// So a label a delegate block changes in this frame is in this frame's picture, with the scene
// the same blocks changed. A backend that renders on a thread of its own runs step 2 and the
// drawing of step 7 there and the rest on the main thread, in the same order.
#pragma once

#include "platform/ar/ARSCNView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vantri {

// What a frame shows, handed to the presenter on the main thread once the scene is committed.
struct FrameContext {
    std::uint64_t index = 0; // frames since the loop started, from 0
    double time = 0.0;       // on the main queue's clock
    // The key window, absent until the app has made one.
    std::shared_ptr<UIWindow> window;
    // The AR views the frame drove, in view order.
    std::vector<std::shared_ptr<ARSCNView>> arViews;
};

// Draws frames: the backend's steps 7 and 8.
class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    virtual void presentFrame(const FrameContext& frame) = 0;
};

class FrameLoop {
public:
    // The AR views under `root` that are shown (not hidden themselves or through an ancestor),
    // in view order.
    static std::vector<std::shared_ptr<ARSCNView>> visibleARViews(const UIView& root);

    // Steps 2 to 3 for each view (the thread that renders).
    static void updateTracking(std::span<ARSCNView* const> views, double time);
    // Step 4: each touch goes to the application's key window, then the main queue runs.
    // `frameTime` is the frame's time, the one its tracking was asked for; a backend that knows
    // it passes it, so that observers can tell which frame a touch came with. Without it a
    // touch is taken to come at its own timestamp.
    static void deliverTouches(UIApplication& application, std::span<const UITouch> touches,
                               std::optional<double> frameTime = std::nullopt);

    // Hears of every touch step 4 delivers, before the window gets it, with the time of the
    // frame it came with: what a recorder needs to give a replay the same touches in the same
    // frames, whichever backend runs the loop. Main thread. Observers may be added and removed
    // from any thread, and from inside an observer.
    using TouchObserver = std::function<void(const UITouch& touch, double frameTime)>;
    using TouchObserverToken = std::uint64_t;
    static TouchObserverToken addTouchObserver(TouchObserver observer);
    static void removeTouchObserver(TouchObserverToken token);
    // Step 5.
    static void runMainQueue();
    // Step 6 (main thread).
    static void commitScenes(std::span<ARSCNView* const> views, double time);
    // The views as the steps take them.
    static std::vector<ARSCNView*> pointers(const std::vector<std::shared_ptr<ARSCNView>>& views);

    // One whole frame on the main thread, steps 2 to 8, driving the AR views of the key window.
    // `presenter` may be null: nothing is drawn.
    FrameContext runFrame(UIApplication& application, double time, std::span<const UITouch> touches,
                          FramePresenter* presenter);

    std::uint64_t framesRun() const { return frames_; }

private:
    std::uint64_t frames_ = 0;
};

} // namespace vantri
