// A view that turns touches into actions: touch-down and touch-up-inside (a finger lifted
// inside the control), sent to targets through weak references so that a control never keeps
// its target alive. A disabled control still takes the touches that land on it, and does
// nothing with them.
#pragma once

#include "platform/ui/UIView.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantri {

enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1u << 0,
    UIControlEventTouchUpInside = 1u << 6,
    UIControlEventTouchUpOutside = 1u << 7,
    UIControlEventTouchCancel = 1u << 8,
    UIControlEventAllTouchEvents = 0x0FFFu,
};

enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1u << 0,
    UIControlStateDisabled = 1u << 1,
    UIControlStateSelected = 1u << 2,
};

class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl& sender)>;

    using UIView::UIView;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // While a finger that came down on the control is inside it.
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // Disabled wins over highlighted, which wins over selected.
    UIControlState state() const;

    template <typename T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(UIControl&),
                   UIControlEvents events) {
        std::weak_ptr<T> weak = target;
        addAction(
            [weak, action](UIControl& sender) {
                if (auto t = weak.lock()) {
                    ((*t).*action)(sender);
                }
            },
            events);
    }
    void addAction(Action action, UIControlEvents events);
    void removeAllActions() { actions_.clear(); }
    // Runs, in the order they were added, the actions registered for any of `events`.
    void sendActionsForControlEvents(UIControlEvents events);

    // Driven by the window for a touch that landed on this control; points in its own
    // coordinates. Ignored while disabled.
    virtual void beginTracking(const CGPoint& point);
    virtual void continueTracking(const CGPoint& point);
    virtual void endTracking(const CGPoint& point);
    virtual void cancelTracking();

protected:
    // After state() has changed, however it changed (a setter or a touch).
    virtual void stateDidChange() {}

private:
    void setState(bool enabled, bool highlighted, bool selected);

    struct Registered {
        Action action;
        UIControlEvents events;
    };
    bool enabled_ = true;
    bool highlighted_ = false;
    bool selected_ = false;
    bool tracking_ = false;
    std::vector<Registered> actions_;
};

} // namespace vantri
