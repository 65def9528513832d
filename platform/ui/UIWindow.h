// The root of a view tree on the screen. It shows its root view controller's view, becomes the
// key window that receives touches, and turns each touch into what the view under it does: a
// control's actions or a gesture recogniser's.
#pragma once

#include "platform/ui/UIEvent.h"
#include "platform/ui/UIView.h"

#include <map>
#include <memory>
#include <vector>

namespace vantri {

class UIControl;
class UIGestureRecognizer;
class UIViewController;

class UIWindow : public UIView {
public:
    // The main screen's bounds.
    UIWindow();
    explicit UIWindow(const CGRect& frame);
    ~UIWindow() override;

    std::shared_ptr<UIViewController> rootViewController() const { return root_; }
    // Its view fills the window, beneath anything presented; on a visible window the old root
    // disappears and the new one appears.
    void setRootViewController(std::shared_ptr<UIViewController> controller);
    // Shows the window (windows start hidden), makes it the application's key window and lets
    // the root view controller appear.
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    // One step of a finger, in window coordinates. A touch belongs to the view hit where it
    // began: an enabled control tracks it and sends touch-down and touch-up-inside (or
    // -outside); any other view passes it to the gesture recognisers on it and its
    // superviews, innermost first, of which the first to recognise it fires.
    void sendTouch(const UITouch& touch);

    // A subview that takes every touch landing in the window while it is one of the window's
    // subviews: when neither it nor a view in it can be hit (while it fades in or out, say), the
    // touch goes to it all the same, never to the views beneath. Views in front of it still get
    // theirs. Presented controllers' views take all touches from their presentation until their
    // dismissal has ended.
    void setTakesAllTouches(const std::shared_ptr<UIView>& subview, bool takes);
    std::shared_ptr<UIView> hitTest(const CGPoint& point, const UIEvent* event) override;

private:
    // Holds no pointer to the hit view itself: that view may be the window, and a window that
    // kept itself alive through an unfinished touch would never be freed.
    struct Tracking {
        std::shared_ptr<UIControl> control;
        std::vector<std::shared_ptr<UIGestureRecognizer>> gestures;
    };
    void appear(const std::shared_ptr<UIViewController>& controller, bool appearing);

    std::shared_ptr<UIViewController> root_;
    std::map<int, Tracking> touches_;
    std::vector<std::weak_ptr<UIView>> takingAllTouches_;
};

} // namespace vantri
