#include "platform/ui/TipBubbleView.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/UIGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace vantri {

namespace {

constexpr double kPopInDuration = 0.3;
constexpr double kPopInDamping = 0.7;
constexpr double kPopInScale = 0.6;
constexpr double kFadeOutDuration = 0.2;

// Keeps [lo, lo + length] inside [min, max] where it can; centred when it cannot fit.
double clampSpan(double lo, double length, double min, double max) {
    if (length > max - min) {
        return (min + max - length) * 0.5;
    }
    return std::clamp(lo, min, max - length);
}

CGRect unionRect(const CGRect& r, const CGPoint& p) {
    const double x0 = std::min(r.minX(), p.x);
    const double y0 = std::min(r.minY(), p.y);
    const double x1 = std::max(r.maxX(), p.x);
    const double y1 = std::max(r.maxY(), p.y);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

TipBubbleView::TipBubbleView() {
    // The recogniser belongs to this view and dies with it; the window checks that it is still
    // attached before handing it a touch, so `this` is alive whenever the action runs.
    addGestureRecognizer(
        std::make_shared<UITapGestureRecognizer>([this](UIGestureRecognizer&) { tapped(); }));
}

void TipBubbleView::show(const std::string& text, TipDirection direction, double maxWidth,
                         const std::shared_ptr<UIView>& container, const CGRect& fromFrame,
                         std::optional<double> duration) {
    if (!container) {
        return;
    }
    text_ = text;
    direction_ = direction;
    UITextLayoutOptions options;
    options.font = font;
    options.color = textColor;
    options.alignment = NSTextAlignmentCenter;
    options.maxWidth =
        std::max(1.0, (std::isfinite(maxWidth) ? maxWidth : 0.0) - 2 * padding.width);
    layout_ = UITextLayoutMake(NSAttributedString(text), options);

    const double bw = std::ceil(layout_.size.width) + 2 * padding.width;
    const double bh = std::ceil(layout_.size.height) + 2 * padding.height;
    const double aw = arrowSize.width;
    const double ah = arrowSize.height;
    const CGRect c = container->bounds();
    const double m = edgeMargin;
    CGRect bubble;
    CGPoint tip;
    std::array<CGPoint, 3> arrow;
    if (direction == TipDirection::up || direction == TipDirection::down) {
        const bool below = direction == TipDirection::down;
        tip.y = below ? fromFrame.maxY() + offset : fromFrame.minY() - offset;
        const double top = below ? tip.y + ah : tip.y - ah - bh;
        const double left = clampSpan(fromFrame.midX() - bw * 0.5, bw, c.minX() + m, c.maxX() - m);
        bubble = CGRectMake(left, top, bw, bh);
        const double inset = std::min(cornerRadius + aw * 0.5, bw * 0.5);
        tip.x = std::clamp(fromFrame.midX(), bubble.minX() + inset, bubble.maxX() - inset);
        const double base = below ? bubble.minY() : bubble.maxY();
        const double side = below ? 1.0 : -1.0; // keeps the points clockwise
        arrow = {tip, CGPoint{tip.x + side * aw * 0.5, base},
                 CGPoint{tip.x - side * aw * 0.5, base}};
    } else {
        const bool right = direction == TipDirection::right;
        tip.x = right ? fromFrame.maxX() + offset : fromFrame.minX() - offset;
        const double left = right ? tip.x + ah : tip.x - ah - bw;
        const double top = clampSpan(fromFrame.midY() - bh * 0.5, bh, c.minY() + m, c.maxY() - m);
        bubble = CGRectMake(left, top, bw, bh);
        const double inset = std::min(cornerRadius + aw * 0.5, bh * 0.5);
        tip.y = std::clamp(fromFrame.midY(), bubble.minY() + inset, bubble.maxY() - inset);
        const double base = right ? bubble.minX() : bubble.maxX();
        const double side = right ? -1.0 : 1.0;
        arrow = {tip, CGPoint{base, tip.y + side * aw * 0.5},
                 CGPoint{base, tip.y - side * aw * 0.5}};
    }
    const CGRect frame = unionRect(bubble, tip);
    const auto local = [&](const CGPoint& p) {
        return CGPoint{p.x - frame.minX(), p.y - frame.minY()};
    };
    bubble_ = CGRectMake(bubble.minX() - frame.minX(), bubble.minY() - frame.minY(), bw, bh);
    for (std::size_t i = 0; i < 3; ++i) {
        arrow_[i] = local(arrow[i]);
    }
    from_ = fromFrame;
    setNeedsDisplay();

    UIView::performWithoutAnimation([&] {
        setTransform(CGAffineTransformIdentity);
        setFrame(frame);
    });
    container->addSubview(shared_from_this());
    visible_ = true;
    const unsigned showing = ++showCount_;

    UIView::performWithoutAnimation([&] {
        setAlpha(0.0);
        setTransform(CGAffineTransformMakeScale(kPopInScale, kPopInScale));
    });
    UIView::animateWithDuration(kPopInDuration, 0.0, kPopInDamping, 0.0,
                                UIViewAnimationOptionAllowUserInteraction, [&] {
                                    setAlpha(1.0);
                                    setTransform(CGAffineTransformIdentity);
                                });
    if (duration && std::isfinite(*duration)) {
        std::weak_ptr<UIView> weak = weak_from_this();
        MainQueue::main().after(*duration, [weak, showing] {
            if (auto view = std::static_pointer_cast<TipBubbleView>(weak.lock())) {
                if (view->showCount_ == showing) {
                    view->hide(true);
                }
            }
        });
    }
}

void TipBubbleView::hide(bool animated) {
    if (!visible_) {
        return;
    }
    visible_ = false;
    const unsigned showing = showCount_;
    auto finish = [self = shared_from_this(), showing](bool) {
        auto* tip = static_cast<TipBubbleView*>(self.get());
        if (tip->showCount_ == showing) {
            tip->removeFromSuperview();
            if (tip->dismissHandler) {
                tip->dismissHandler();
            }
        }
    };
    if (animated) {
        UIView::animateWithDuration(
            kFadeOutDuration, 0.0, UIViewAnimationOptionCurveEaseIn, [this] { setAlpha(0.0); },
            std::move(finish));
    } else {
        UIView::performWithoutAnimation([this] { setAlpha(0.0); });
        finish(true);
    }
}

CGRect TipBubbleView::textRect() const {
    const double w = std::ceil(layout_.size.width);
    const double h = std::ceil(layout_.size.height);
    return CGRectMake(bubble_.midX() - w * 0.5, bubble_.midY() - h * 0.5, w, h);
}

CGRect TipBubbleView::originatingFrame() const {
    return convertRectFromView(from_, superviewPointer());
}

bool TipBubbleView::pointInside(const CGPoint& point, const UIEvent* event) const {
    if (UIView::pointInside(point, event)) {
        return true;
    }
    if (!visible_) {
        return false;
    }
    if (shouldConsiderOriginatingFrameAsPopTip && originatingFrame().contains(point)) {
        return true;
    }
    return shouldDismissOnTapOutside;
}

void TipBubbleView::tapped() {
    const CGPoint p = gestureRecognizers().front()->locationInView(this);
    const bool onTip = bounds().contains(p) ||
                       (shouldConsiderOriginatingFrameAsPopTip && originatingFrame().contains(p));
    if (onTip ? shouldDismissOnTap : shouldDismissOnTapOutside) {
        hide(true);
    }
}

} // namespace vantri
