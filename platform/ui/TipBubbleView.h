// A short hint in a coloured bubble with an arrow that points at the frame it explains, shown
// inside a container view beside that frame. It pops in, stays until tapped (or for a given
// time), and fades out. Appearance is set on the properties before show().
#pragma once

#include "platform/ui/UITextLayout.h"
#include "platform/ui/UIView.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantri {

// Where the bubble goes relative to the frame; the arrow points back at the frame.
enum class TipDirection { up, down, left, right };

class TipBubbleView : public UIView {
public:
    TipBubbleView();

    // --- Appearance ---------------------------------------------------------------------------
    UIColor bubbleColor = UIColor::colorWithRedGreenBlueAlpha(0.2, 0.2, 0.2, 1.0);
    UIColor textColor = UIColor::whiteColor();
    double cornerRadius = 4.0;
    UIFont font = UIFont::systemFontOfSize(14);
    double shadowRadius = 0.0;
    float shadowOpacity = 0.0f;
    UIColor shadowColor = UIColor::blackColor();
    CGSize shadowOffset{0.0, 0.0};
    CGSize arrowSize{8.0, 8.0}; // width along the bubble's edge, height away from it
    bool shouldDismissOnTap = true;
    // While shown, a tap anywhere in the container outside the tip dismisses it (and goes no
    // further).
    bool shouldDismissOnTapOutside = true;
    // A tap on the originating frame counts as a tap on the tip (and goes no further).
    bool shouldConsiderOriginatingFrameAsPopTip = false;
    CGSize padding{8.0, 6.0}; // between the bubble's edge and the text
    double edgeMargin = 6.0;  // the bubble keeps this far inside the container
    double offset = 2.0;      // gap between the frame and the arrow's tip
    // Runs once each time the tip has been dismissed.
    std::function<void()> dismissHandler;

    // --- Showing ------------------------------------------------------------------------------
    // Lays the text out at most maxWidth wide (bubble included), places the bubble beside
    // `fromFrame` (in the container's coordinates) and adds the tip to the container. With a
    // duration it dismisses itself after that many seconds; without one it stays until tapped.
    // Showing again moves it. Nothing happens without a container.
    void show(const std::string& text, TipDirection direction, double maxWidth,
              const std::shared_ptr<UIView>& container, const CGRect& fromFrame,
              std::optional<double> duration = std::nullopt);
    // Fades out and leaves the container; the handler runs once the tip has gone.
    void hide(bool animated = true);
    bool isVisible() const { return visible_; }

    // --- What is drawn, in the tip's own coordinates -------------------------------------------
    const std::string& text() const { return text_; }
    TipDirection direction() const { return direction_; }
    CGRect bubbleRect() const { return bubble_; }
    // Tip, then the two base corners in clockwise order around the bubble.
    std::array<CGPoint, 3> arrowPoints() const { return arrow_; }
    const UITextLayout& textLayout() const { return layout_; }
    CGRect textRect() const;
    // The originating frame in the tip's coordinates.
    CGRect originatingFrame() const;

    bool pointInside(const CGPoint& point, const UIEvent* event) const override;

private:
    void tapped();

    std::string text_;
    TipDirection direction_ = TipDirection::down;
    UITextLayout layout_;
    CGRect bubble_;
    std::array<CGPoint, 3> arrow_{};
    CGRect from_;
    bool visible_ = false;
    unsigned showCount_ = 0; // a timer or fade from an earlier showing leaves a newer one alone
};

} // namespace vantri
