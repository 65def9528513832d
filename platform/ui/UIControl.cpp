#include "platform/ui/UIControl.h"

namespace vantri {

void UIControl::setState(bool enabled, bool highlighted, bool selected) {
    const UIControlState before = state();
    enabled_ = enabled;
    highlighted_ = highlighted;
    selected_ = selected;
    if (state() != before) {
        setNeedsDisplay();
        stateDidChange();
    }
}

void UIControl::setEnabled(bool enabled) {
    if (!enabled) {
        tracking_ = false;
    }
    setState(enabled, enabled && highlighted_, selected_);
}

void UIControl::setHighlighted(bool highlighted) {
    setState(enabled_, highlighted, selected_);
}

void UIControl::setSelected(bool selected) {
    setState(enabled_, highlighted_, selected);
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
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::continueTracking(const CGPoint& point) {
    if (tracking_) {
        setHighlighted(pointInside(point, nullptr));
    }
}

void UIControl::endTracking(const CGPoint& point) {
    if (!tracking_) {
        return;
    }
    tracking_ = false;
    setHighlighted(false);
    if (!enabled_) {
        return;
    }
    sendActionsForControlEvents(pointInside(point, nullptr) ? UIControlEventTouchUpInside
                                                            : UIControlEventTouchUpOutside);
}

void UIControl::cancelTracking() {
    if (tracking_) {
        tracking_ = false;
        setHighlighted(false);
        sendActionsForControlEvents(UIControlEventTouchCancel);
    }
}

} // namespace vantri
