#include "platform/runloop/FrameLoop.h"

#include "platform/foundation/MainQueue.h"

#include <mutex>
#include <utility>

namespace vantri {

namespace {

struct TouchObservers {
    std::mutex mutex;
    FrameLoop::TouchObserverToken next = 1;
    std::vector<std::pair<FrameLoop::TouchObserverToken, FrameLoop::TouchObserver>> list;
};

// Never destroyed: a recorder may go away during the process's exit, after statics are gone.
TouchObservers& touchObservers() {
    static auto* observers = new TouchObservers;
    return *observers;
}

void collect(const std::shared_ptr<UIView>& view, std::vector<std::shared_ptr<ARSCNView>>& out) {
    if (!view || view->isHidden()) {
        return;
    }
    if (auto ar = std::dynamic_pointer_cast<ARSCNView>(view)) {
        out.push_back(std::move(ar));
    }
    for (const auto& subview : view->subviews()) {
        collect(subview, out);
    }
}

} // namespace

std::vector<ARSCNView*> FrameLoop::pointers(const std::vector<std::shared_ptr<ARSCNView>>& views) {
    std::vector<ARSCNView*> out;
    out.reserve(views.size());
    for (const auto& v : views) {
        out.push_back(v.get());
    }
    return out;
}

std::vector<std::shared_ptr<ARSCNView>> FrameLoop::visibleARViews(const UIView& root) {
    std::vector<std::shared_ptr<ARSCNView>> out;
    if (root.isHidden()) {
        return out;
    }
    for (const auto& subview : root.subviews()) {
        collect(subview, out);
    }
    return out;
}

void FrameLoop::updateTracking(std::span<ARSCNView* const> views, double time) {
    for (ARSCNView* view : views) {
        view->updateTracking(time);
    }
}

FrameLoop::TouchObserverToken FrameLoop::addTouchObserver(TouchObserver observer) {
    auto& observers = touchObservers();
    std::lock_guard lock(observers.mutex);
    const TouchObserverToken token = observers.next++;
    observers.list.emplace_back(token, std::move(observer));
    return token;
}

void FrameLoop::removeTouchObserver(TouchObserverToken token) {
    auto& observers = touchObservers();
    std::lock_guard lock(observers.mutex);
    std::erase_if(observers.list, [token](const auto& entry) { return entry.first == token; });
}

void FrameLoop::deliverTouches(UIApplication& application, std::span<const UITouch> touches,
                               std::optional<double> frameTime) {
    for (const UITouch& touch : touches) {
        // Copied, so that an observer may add or remove observers while it is told.
        std::vector<TouchObserver> observers;
        {
            auto& all = touchObservers();
            std::lock_guard lock(all.mutex);
            for (const auto& entry : all.list) {
                observers.push_back(entry.second);
            }
        }
        for (const auto& observer : observers) {
            observer(touch, frameTime.value_or(touch.timestamp));
        }
        application.sendTouch(touch);
        // What the touch set off (a target-action, a gesture) runs before the next touch.
        runMainQueue();
    }
}

void FrameLoop::runMainQueue() {
    // A phone's main run loop drains the queue many times between two frames, so blocks that
    // post blocks have all run before the frame is drawn.
    MainQueue::main().runUntilIdle();
}

void FrameLoop::commitScenes(std::span<ARSCNView* const> views, double time) {
    for (ARSCNView* view : views) {
        view->commitScene(time);
    }
}

FrameContext FrameLoop::runFrame(UIApplication& application, double time,
                                 std::span<const UITouch> touches, FramePresenter* presenter) {
    FrameContext frame;
    frame.index = frames_++;
    frame.time = time;
    frame.window = application.keyWindow();
    if (frame.window) {
        frame.arViews = visibleARViews(*frame.window);
    }
    const std::vector<ARSCNView*> views = pointers(frame.arViews);
    updateTracking(views, time);
    deliverTouches(application, touches, time);
    runMainQueue();
    commitScenes(views, time);
    if (presenter) {
        presenter->presentFrame(frame);
    }
    return frame;
}

} // namespace vantri
