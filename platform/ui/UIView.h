// A rectangle of the screen: geometry in its superview's coordinates, appearance, subviews in
// drawing order, and the hit test that decides which view a touch belongs to. Views are shared
// (std::shared_ptr); a subview refers to its superview without owning it, and a superview that
// goes away leaves its subviews without one. Subclasses may add subviews in their constructors.
//
// Model values (what the getters return) change at once. Inside an animation block the drawn
// values, the presentation, follow them over time on the main queue's clock; the painter draws
// the presentation. Main thread only.
#pragma once

#include "platform/foundation/CGGeometry.h"
#include "platform/ui/CGAffineTransform.h"
#include "platform/ui/UIColor.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantri {

class UIEvent;
class UIGestureRecognizer;
class UIWindow;

// What can take part in event handling: views, controllers, the application and its delegate.
class UIResponder {
public:
    virtual ~UIResponder() = default;
};

// The layer properties a view is drawn with beyond its own: rounded corners and a shadow.
struct CALayer {
    double cornerRadius = 0.0;
    UIColor shadowColor = UIColor::blackColor();
    float shadowOpacity = 0.0f; // no shadow unless raised
    CGSize shadowOffset{0.0, -3.0};
    double shadowRadius = 3.0;
};

// View animation options, with the toolkit's bit values.
enum UIViewAnimationOptions : unsigned {
    UIViewAnimationOptionNone = 0,
    UIViewAnimationOptionAllowUserInteraction = 1u << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1u << 2, // always the case here
    UIViewAnimationOptionCurveEaseInOut = 0u << 16,
    UIViewAnimationOptionCurveEaseIn = 1u << 16,
    UIViewAnimationOptionCurveEaseOut = 2u << 16,
    UIViewAnimationOptionCurveLinear = 3u << 16,
};
constexpr UIViewAnimationOptions operator|(UIViewAnimationOptions a, UIViewAnimationOptions b) {
    return static_cast<UIViewAnimationOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// A view's values as drawn at one time.
struct UIViewPresentation {
    CGPoint center;
    CGRect bounds;
    CGAffineTransform transform;
    double alpha = 1.0;
    std::optional<UIColor> backgroundColor;
};

namespace ui_detail {
struct ViewAnimation;
}

class UIView : public UIResponder, public std::enable_shared_from_this<UIView> {
public:
    UIView();
    explicit UIView(const CGRect& frame);
    ~UIView() override;
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    // --- Geometry (points) --------------------------------------------------------------------
    // The bounds, transformed about the centre, in the superview's coordinates. Setting it
    // sets the centre and the bounds' size (the transform is taken as the identity there).
    CGRect frame() const;
    void setFrame(const CGRect& frame);
    // The view's own coordinate system: its origin is what the top left corner shows.
    CGRect bounds() const { return bounds_; }
    void setBounds(const CGRect& bounds);
    CGPoint center() const { return center_; }
    void setCenter(const CGPoint& center);
    // Applied about the centre; scale for the buttons' bounce.
    CGAffineTransform transform() const { return transform_; }
    void setTransform(const CGAffineTransform& transform);

    // --- Appearance ---------------------------------------------------------------------------
    // 0...1; values outside are clamped.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // Absent (the default) draws nothing behind the content.
    std::optional<UIColor> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> color);
    // Subviews and content are cut to the (rounded) bounds.
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    // Taking the layer to change it counts as a change of what is drawn.
    CALayer& layer();
    const CALayer& layer() const { return layer_; }

    // --- Tree ---------------------------------------------------------------------------------
    // Empty when the view has none (or while the superview is still being constructed).
    std::shared_ptr<UIView> superview() const;
    UIView* superviewPointer() const { return superview_; }
    // In drawing order: the last is the frontmost.
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // Appends the view (taking it from its old superview). An empty pointer, the view itself or
    // one of its ancestors is ignored.
    void addSubview(std::shared_ptr<UIView> view);
    // index is clamped to 0...count.
    void insertSubviewAtIndex(std::shared_ptr<UIView> view, std::size_t index);
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    // The window at the root of the tree, if the root is one.
    UIWindow* window() const;

    // Called when the bounds' size changes; subclasses place their subviews here.
    virtual void layoutSubviews() {}

    // Its area shows a picture that a renderer draws (the AR view's camera picture and 3-D
    // content), composited in view order: over the views beneath it, under the views above.
    virtual bool isRenderedContentHost() const { return false; }

    // --- Touches ------------------------------------------------------------------------------
    // Labels and image views start with it off; other views with it on.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    // The deepest visible, interactive view under the point (in this view's coordinates), the
    // frontmost first; empty when the view is hidden, nearly transparent, not interactive,
    // animating without allowing interaction, or the point lies outside pointInside().
    virtual std::shared_ptr<UIView> hitTest(const CGPoint& point, const UIEvent* event);
    // The point (in this view's coordinates) lies in the bounds.
    virtual bool pointInside(const CGPoint& point, const UIEvent* event) const;
    // Between this view's coordinates and another's in the same window; empty `view` means
    // the window (the root's coordinates).
    CGPoint convertPointToView(const CGPoint& point, const UIView* view) const;
    CGPoint convertPointFromView(const CGPoint& point, const UIView* view) const;
    CGRect convertRectToView(const CGRect& rect, const UIView* view) const;
    CGRect convertRectFromView(const CGRect& rect, const UIView* view) const;

    void addGestureRecognizer(std::shared_ptr<UIGestureRecognizer> recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const {
        return gestureRecognizers_;
    }

    // --- Animation ----------------------------------------------------------------------------
    // Runs `animations` now; every change it makes to a frame, bounds, centre, transform, alpha
    // or background colour is drawn moving from its presented value to the new one over
    // `duration` seconds, after `delay`. `completion(finished)` runs on the main queue when
    // they have all ended; finished is false when one was cut short by an unanimated change of
    // the same property or by a later animation of it. A zero duration changes at once.
    static void animateWithDuration(double duration, std::function<void()> animations,
                                    std::function<void(bool)> completion = {});
    static void animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
                                    std::function<void()> animations,
                                    std::function<void(bool)> completion = {});
    // A spring: dampingRatio 1 settles without overshoot, smaller values overshoot and
    // oscillate; velocity is in whole changes per second. The curve options do not apply.
    static void animateWithDuration(double duration, double delay, double dampingRatio,
                                    double velocity, UIViewAnimationOptions options,
                                    std::function<void()> animations,
                                    std::function<void(bool)> completion = {});
    // Changes made inside are not animated, even within an animation block.
    static void performWithoutAnimation(const std::function<void()>& actions);

    // What is drawn at time t on the main queue's clock, and now.
    UIViewPresentation presentation(double t) const;
    UIViewPresentation presentation() const;
    // An animation of this view is running at time t.
    bool isAnimating(double t) const;

    // --- Redrawing ----------------------------------------------------------------------------
    // A display that keeps its last painting of the views repaints only when something drawn
    // may have changed: every change a painter can show (geometry, appearance, the tree, a
    // label's text, a control's state, an image) raises the display revision, and while view
    // animations run the picture moves on its own until animationsEndTime(). Subclasses that
    // draw state of their own call setNeedsDisplay() when it changes. Process-wide, and
    // conservative: a change that leaves the picture as it was may still raise it.
    void setNeedsDisplay();
    static std::uint64_t displayRevision();
    // The latest time (on the main queue's clock) at which a view animation begun so far ends;
    // 0 before any.
    static double animationsEndTime();

protected:
    // Subclasses that are not interactive by default (labels, image views) start with it off.
    void setUserInteractionDefault(bool enabled) { userInteractionEnabled_ = enabled; }

private:
    friend class UIGestureRecognizer;
    enum Property : int { kCenter = 0, kBounds = 1, kTransform = 2, kAlpha = 3, kBackground = 4 };
    using Values = std::array<double, 6>;

    Values modelValues(Property property) const;
    Values presentedValues(Property property, double t) const;
    // Records an animation from the presented value, or cuts short what runs for the property.
    void willChange(Property property);
    void detachFromSuperview();
    bool isAncestorOrSelf(const UIView* view) const;
    CGPoint toSuperview(const CGPoint& p) const;
    CGPoint fromSuperview(const CGPoint& p) const;

    CGPoint center_;
    CGRect bounds_;
    CGAffineTransform transform_;
    double alpha_ = 1.0;
    bool hidden_ = false;
    std::optional<UIColor> backgroundColor_;
    bool clipsToBounds_ = false;
    bool userInteractionEnabled_ = true;
    CALayer layer_;

    UIView* superview_ = nullptr; // cleared by the superview's destructor and on removal
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers_;
    std::vector<ui_detail::ViewAnimation> animations_;
};

// Seconds on the main queue's clock: the time line of view animations.
double UIAnimationTime();

} // namespace vantri
