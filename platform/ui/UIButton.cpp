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
    auto& slotImage = images_[slot(state)];
    if (image != slotImage) {
        slotImage = std::move(image);
        setNeedsDisplay();
    }
}

std::shared_ptr<UIImage> UIButton::imageForState(UIControlState state) const {
    const auto& own = images_[slot(state)];
    return own ? own : images_[0];
}

void UIButton::setTitle(std::optional<std::string> title, UIControlState state) {
    titles_[slot(state)] = std::move(title);
    showTitle();
}

std::optional<std::string> UIButton::titleForState(UIControlState state) const {
    const auto& own = titles_[slot(state)];
    return own ? own : titles_[0];
}

void UIButton::setTitleColor(std::optional<UIColor> color, UIControlState state) {
    titleColors_[slot(state)] = color;
    showTitle();
}

UIColor UIButton::titleColorForState(UIControlState state) const {
    const auto& own = titleColors_[slot(state)];
    return own ? *own : titleColors_[0].value_or(UIColor::blackColor());
}

const std::shared_ptr<UILabel>& UIButton::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<UILabel>(bounds());
        titleLabel_->setTextAlignment(NSTextAlignmentCenter);
        addSubview(titleLabel_);
        showTitle();
    }
    return titleLabel_;
}

void UIButton::showTitle() {
    if (!titleLabel_) {
        if (!currentTitle()) {
            return;
        }
        titleLabel(); // comes back here with the label made
        return;
    }
    titleLabel_->setText(currentTitle().value_or(""));
    titleLabel_->setTextColor(titleColorForState(state()));
}

void UIButton::layoutSubviews() {
    if (titleLabel_) {
        titleLabel_->setFrame(bounds());
    }
}

void UIButton::stateDidChange() {
    showTitle();
}

} // namespace vantri
