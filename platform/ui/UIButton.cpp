#include "platform/ui/UIButton.h"

namespace vantri {

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType) {
    return std::make_shared<UIButton>();
}

std::size_t UIButton::slot(UIControlState state) {
    if (state & UIControlStateDisabled) {
        return 2;
    }
    if (state & UIControlStateHighlighted) {
        return 1;
    }
    return (state & UIControlStateSelected) ? 3 : 0;
}

void UIButton::setImage(std::shared_ptr<UIImage> image, UIControlState state) {
    images_[slot(state)] = std::move(image);
}

std::shared_ptr<UIImage> UIButton::imageForState(UIControlState state) const {
    const auto& own = images_[slot(state)];
    return own ? own : images_[0];
}

} // namespace vantri
