#include "platform/ui/UIControl.h"

namespace vantri {

void UIControl::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        highlighted_ = false;
        tracking_ = false;
    }
}

UIControlState UIControl::state() const {
    if (!enabled_) {
        return UIControlStateDisabled;
    }
    if (highlighted_) {
        return UIControlStateHighlighted;
    }
    return selected_ ? UIControlStateSelected : UIControlStateNormal;
}

void UIControl::addAction(Action action, UIControlEvents events) {
    if (action && events != 0) {
        actions_.push_back({std::move(action), events});
    }
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) {
    // An action may drop the last reference to the control or change its actions.
    const auto self = weak_from_this().lock();
    const auto actions = actions_;
    for (const auto& r : actions) {
        if ((r.events & events) != 0) {
            r.action(*this);
        }
    }
}

void UIControl::beginTracking(const CGPoint&) {
    if (!enabled_) {
        return;
    }
    tracking_ = true;
    highlighted_ = true;
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::continueTracking(const CGPoint& point) {
    if (tracking_) {
        highlighted_ = pointInside(point, nullptr);
    }
}

void UIControl::endTracking(const CGPoint& point) {
    if (!tracking_) {
        return;
    }
    tracking_ = false;
    highlighted_ = false;
    if (!enabled_) {
        return;
    }
    sendActionsForControlEvents(pointInside(point, nullptr) ? UIControlEventTouchUpInside
                                                            : UIControlEventTouchUpOutside);
}

void UIControl::cancelTracking() {
    if (tracking_) {
        tracking_ = false;
        highlighted_ = false;
        sendActionsForControlEvents(UIControlEventTouchCancel);
    }
}

} // namespace vantri
