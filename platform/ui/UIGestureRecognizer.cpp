#include "platform/ui/UIGestureRecognizer.h"

#include "platform/ui/UIView.h"

#include <cmath>

namespace vantri {

UIGestureRecognizer::UIGestureRecognizer(Action action) {
    addAction(std::move(action));
}

void UIGestureRecognizer::addAction(Action action) {
    if (action) {
        actions_.push_back(std::move(action));
    }
}

void UIGestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        touchCancelled();
    }
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    return view ? view->convertPointFromView(last_, nullptr) : last_;
}

void UIGestureRecognizer::touchBegan(const CGPoint& windowPoint, double) {
    start_ = last_ = windowPoint;
    state_ = UIGestureRecognizerState::possible;
}

void UIGestureRecognizer::touchMoved(const CGPoint& windowPoint, double) {
    last_ = windowPoint;
}

void UIGestureRecognizer::touchCancelled() {
    state_ = UIGestureRecognizerState::cancelled;
}

void UIGestureRecognizer::sendActions() {
    // Keep the recogniser alive and the list stable while actions run: one may detach it.
    const auto self = weak_from_this().lock();
    const auto actions = actions_;
    for (const auto& action : actions) {
        action(*this);
    }
}

void UITapGestureRecognizer::touchMoved(const CGPoint& windowPoint, double time) {
    UIGestureRecognizer::touchMoved(windowPoint, time);
    if (std::hypot(windowPoint.x - start_.x, windowPoint.y - start_.y) > kAllowableMovement) {
        setState(UIGestureRecognizerState::failed);
    }
}

bool UITapGestureRecognizer::touchEnded(const CGPoint& windowPoint, double time) {
    touchMoved(windowPoint, time);
    if (state() != UIGestureRecognizerState::possible || !isEnabled()) {
        return false;
    }
    setState(UIGestureRecognizerState::recognized);
    sendActions();
    return true;
}

} // namespace vantri
