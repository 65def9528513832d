// Recognisers turn the touches a view receives into gestures. The tap recogniser fires its
// actions when a finger lifts close to where it came down. Actions reach their targets through
// weak references, so a recogniser never keeps its target alive.
#pragma once

#include "platform/foundation/CGGeometry.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantri {

class UIView;

enum class UIGestureRecognizerState { possible, recognized, failed, cancelled };

class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
public:
    using Action = std::function<void(UIGestureRecognizer& sender)>;

    UIGestureRecognizer() = default;
    explicit UIGestureRecognizer(Action action);
    template <typename T>
    UIGestureRecognizer(const std::shared_ptr<T>& target, void (T::*action)(UIGestureRecognizer&)) {
        addTarget(target, action);
    }
    virtual ~UIGestureRecognizer() = default;

    template <typename T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(UIGestureRecognizer&)) {
        std::weak_ptr<T> weak = target;
        addAction([weak, action](UIGestureRecognizer& sender) {
            if (auto t = weak.lock()) {
                ((*t).*action)(sender);
            }
        });
    }
    void addAction(Action action);

    // The view it is attached to; null when none.
    UIView* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    UIGestureRecognizerState state() const { return state_; }
    // Where the touch was last seen, in `view`'s coordinates (the window's when null).
    CGPoint locationInView(const UIView* view) const;

    // Driven by the window for a touch whose hit view is the attached view or inside it.
    // Points are in window coordinates. True from touchEnded when the gesture was recognised
    // (its actions have then run).
    virtual void touchBegan(const CGPoint& windowPoint, double time);
    virtual void touchMoved(const CGPoint& windowPoint, double time);
    virtual bool touchEnded(const CGPoint& windowPoint, double time) = 0;
    virtual void touchCancelled();

protected:
    void setState(UIGestureRecognizerState state) { state_ = state; }
    void sendActions();
    CGPoint start_;
    CGPoint last_;

private:
    friend class UIView;
    UIView* view_ = nullptr; // cleared by the view
    bool enabled_ = true;
    UIGestureRecognizerState state_ = UIGestureRecognizerState::possible;
    std::vector<Action> actions_;
};

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;

    // A finger that wanders further than this from where it came down is no tap.
    static constexpr double kAllowableMovement = 10.0;

    void touchMoved(const CGPoint& windowPoint, double time) override;
    bool touchEnded(const CGPoint& windowPoint, double time) override;
};

} // namespace vantri
