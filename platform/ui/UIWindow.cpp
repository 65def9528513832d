/*
 * Implements the window at the root of a view tree, which routes touches. A window starts hidden.
 * Its root controller's view is kept at subview index 0 and gets appearance callbacks only while
 * the window is visible, ending on the next main-queue turn. setTakesAllTouches records subviews,
 * by weak reference, that capture every touch behind them, and hitTest redirects such touches to
 * the frontmost of them. sendTouch hit-tests each new finger once, then tracks either a control or
 * the enabled gesture recognizers along the hit view's ancestors. Later phases are routed by touch
 * identifier until the finger ends or is cancelled.
 */
#include "platform/ui/UIWindow.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIViewController.h"

#include <algorithm>

namespace vantri {

UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen().bounds()) {}

UIWindow::UIWindow(const CGRect& frame) : UIView(frame) {
    // A new window is hidden, so the root's appearance callbacks wait for makeKeyAndVisible.
    setHidden(true);
}

UIWindow::~UIWindow() = default;

bool UIWindow::isKeyWindow() const {
    return UIApplication::sharedApplication().keyWindow().get() == this;
}

void UIWindow::appear(const std::shared_ptr<UIViewController>& controller, bool appearing) {
    // A hidden window or a null controller sends no callbacks.
    if (!controller || isHidden()) {
        return;
    }
    controller->beginAppearanceTransition(appearing, false);
    MainQueue::main().async([controller] { controller->endAppearanceTransition(); });
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    // Setting the same controller again sends no disappear/appear pair.
    if (controller == root_) {
        return;
    }
    if (root_) {
        appear(root_, false);
        if (root_->isViewLoaded()) {
            root_->view()->removeFromSuperview();
        }
    }
    root_ = std::move(controller);
    if (root_) {
        const auto& view = root_->view();
        UIView::performWithoutAnimation([&] { view->setFrame(bounds()); });
        // Index 0 keeps the root behind presented views, which are added later on top.
        insertSubviewAtIndex(view, 0);
        appear(root_, true);
    }
}

void UIWindow::makeKeyAndVisible() {
    const bool wasHidden = isHidden();
    setHidden(false);
    UIApplication::sharedApplication().setKeyWindow(
        std::static_pointer_cast<UIWindow>(shared_from_this()));
    // The root appears only on the transition from hidden to shown, not on every call.
    if (wasHidden) {
        appear(root_, true);
    }
}

void UIWindow::setTakesAllTouches(const std::shared_ptr<UIView>& subview, bool takes) {
    // Entries for this subview and entries whose view is gone are removed first, so a view is
    // listed at most once.
    std::erase_if(takingAllTouches_, [&](const std::weak_ptr<UIView>& w) {
        const auto view = w.lock();
        return !view || view == subview;
    });
    if (takes && subview) {
        takingAllTouches_.push_back(subview);
    }
}

std::shared_ptr<UIView> UIWindow::hitTest(const CGPoint& point, const UIEvent* event) {
    auto hit = UIView::hitTest(point, event);
    if (!hit || takingAllTouches_.empty()) {
        return hit; // the window itself cannot be hit, or nothing is modal
    }
    // The frontmost subview that takes all touches; one that has left the window no longer does.
    const auto& subviews = this->subviews();
    // modal ends up as the highest subview index among the registered views still directly in this
    // window, or −1 if there are none.
    std::ptrdiff_t modal = -1;
    for (const auto& w : takingAllTouches_) {
        const auto view = w.lock();
        if (view && view->superviewPointer() == this) {
            const auto at = std::find(subviews.begin(), subviews.end(), view);
            modal = std::max(modal, at - subviews.begin());
        }
    }
    if (modal < 0) {
        return hit;
    }
    // A hit on the window itself goes straight to the modal view.
    if (hit.get() != this) {
        const UIView* top = hit.get();
        // This walk climbs to the hit view's ancestor that is a direct subview of the window.
        while (top->superviewPointer() != this) {
            top = top->superviewPointer();
        }
        const auto at = std::find_if(subviews.begin(), subviews.end(),
                                     [top](const auto& v) { return v.get() == top; });
        // Worked example: with subviews [root, alert] and modal = 1, a touch in root gives index 0
        // < 1, so alert receives the touch.
        if (at - subviews.begin() >= modal) {
            return hit; // in the modal view or in front of it
        }
    }
    return subviews[std::size_t(modal)];
}

void UIWindow::sendTouch(const UITouch& touch) {
    const CGPoint p = touch.locationInWindow;
    const double time = touch.timestamp;
    if (touch.phase == UITouchPhase::began) {
        const UIEvent event(touch);
        const std::shared_ptr<UIView> hit = hitTest(p, &event);
        if (!hit) {
            return;
        }
        Tracking t;
        // A control takes the touch alone; gesture recognizers are then not collected.
        t.control = std::dynamic_pointer_cast<UIControl>(hit);
        if (t.control) {
            t.control->beginTracking(t.control->convertPointFromView(p, nullptr));
        } else {
            // Recognizers are gathered from the hit view up to the root, innermost first, which
            // gives them priority at the end of the touch.
            for (UIView* v = hit.get(); v; v = v->superviewPointer()) {
                for (const auto& g : v->gestureRecognizers()) {
                    if (g->isEnabled()) {
                        t.gestures.push_back(g);
                        g->touchBegan(p, time);
                    }
                }
            }
        }
        touches_[touch.identifier] = std::move(t);
        return;
    }
    const auto it = touches_.find(touch.identifier);
    if (it == touches_.end()) {
        return; // a finger we never saw come down
    }
    // The record is copied before erasing, because the erase would invalidate it.
    Tracking t = it->second;
    if (touch.phase != UITouchPhase::moved) {
        touches_.erase(it);
    }
    switch (touch.phase) {
    case UITouchPhase::moved:
        if (t.control) {
            t.control->continueTracking(t.control->convertPointFromView(p, nullptr));
        }
        for (const auto& g : t.gestures) {
            g->touchMoved(p, time);
        }
        break;
    case UITouchPhase::ended: {
        if (t.control) {
            t.control->endTracking(t.control->convertPointFromView(p, nullptr));
        }
        bool recognized = false;
        for (const auto& g : t.gestures) {
            // Only the first recognizer that still has a view and reports recognition wins. Every
            // other one is cancelled, including those after it.
            if (!recognized && g->view() && g->touchEnded(p, time)) {
                recognized = true;
            } else {
                g->touchCancelled();
            }
        }
        break;
    }
    case UITouchPhase::cancelled:
        if (t.control) {
            t.control->cancelTracking();
        }
        for (const auto& g : t.gestures) {
            g->touchCancelled();
        }
        break;
    // Began is fully handled above and never reaches this switch.
    case UITouchPhase::began:
        break;
    }
}

} // namespace vantri
