#include "screen/PopButton.h"

#include <algorithm>

namespace vantri {

namespace {

void moveCenter(const std::shared_ptr<UIButton>& button, const CGPoint& center) {
    UIView::animateWithDuration(PopButton::kDuration, 0.0, UIViewAnimationOptionCurveEaseOut,
                                [&] { button->setCenter(center); });
}

} // namespace

PopButton::PopButton(std::vector<std::shared_ptr<UIButton>> buttons) {
    std::erase(buttons, nullptr);
    buttonArray_ = std::move(buttons);
    double w = 0.0;
    double h = 0.0;
    for (const auto& button : buttonArray_) {
        const CGRect f = button->frame();
        w = std::max(w, f.width());
        h = std::max(h, f.height());
    }
    setFrame(CGRectMake(0, 0, w, h));
    for (const auto& button : buttonArray_) {
        addSubview(button);
        button->setCenter({w * 0.5, h * 0.5});
    }
}

void PopButton::open() {
    if (isOn_) {
        return;
    }
    isOn_ = true;
    if (buttonArray_.empty()) {
        return; // nothing to fan out, and no anchor to fan out from
    }
    double y = frame().height() * 0.5;
    y -= buttonArray_.back()->frame().height() * 0.5;
    for (auto it = std::next(buttonArray_.rbegin()); it != buttonArray_.rend(); ++it) {
        const auto& button = *it;
        y -= button->frame().height() + kSpacing;
        moveCenter(button, {button->center().x, y});
    }
}

void PopButton::close() {
    if (!isOn_) {
        return;
    }
    isOn_ = false;
    const CGRect f = frame();
    for (const auto& button : buttonArray_) {
        moveCenter(button, {f.width() * 0.5, f.height() * 0.5});
    }
}

std::shared_ptr<UIView> PopButton::hitTest(const CGPoint& point, const UIEvent* event) {
    if (isOn_ && point.x >= 0.0 && point.x <= frame().width()) {
        for (const auto& button : buttonArray_) {
            if (button->frame().contains(point)) {
                return button;
            }
        }
    }
    return UIControl::hitTest(point, event);
}

} // namespace vantri
