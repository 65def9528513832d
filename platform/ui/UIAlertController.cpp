#include "platform/ui/UIAlertController.h"

#include "platform/ui/UIScreen.h"

#include <cmath>

namespace vantri {

namespace {

constexpr double kSideInset = 16.0;
constexpr double kTopInset = 20.0;
constexpr double kBottomInset = 20.0;
constexpr double kLineGap = 4.0;
constexpr double kCornerRadius = 14.0;
constexpr double kSettleScale = 1.15; // the card settles from slightly larger

// Dims the screen and keeps the card centred whatever size it is given.
class AlertBackdrop final : public UIView {
public:
    AlertBackdrop(std::shared_ptr<UIView> card, std::shared_ptr<UILabel> title,
                  std::shared_ptr<UILabel> message)
        : UIView(UIScreen::mainScreen().bounds()), card_(std::move(card)), title_(std::move(title)),
          message_(std::move(message)) {
        setBackgroundColor(UIColor::colorWithWhiteAlpha(0.0, 0.2));
        addSubview(card_);
        card_->addSubview(title_);
        card_->addSubview(message_);
        layoutSubviews();
    }

    void layoutSubviews() override {
        const double inner = UIAlertController::kCardWidth - 2 * kSideInset;
        double y = kTopInset;
        for (const auto& label : {title_, message_}) {
            if (label->text().empty()) {
                label->setHidden(true);
                continue;
            }
            const double h = std::ceil(label->sizeThatFits({inner, 0.0}).height);
            if (y > kTopInset) {
                y += kLineGap;
            }
            label->setFrame(CGRectMake(kSideInset, y, inner, h));
            y += h;
        }
        const double height = y + kBottomInset;
        const CGRect b = bounds();
        card_->setFrame(CGRectMake(std::round(b.midX() - UIAlertController::kCardWidth * 0.5),
                                   std::round(b.midY() - height * 0.5),
                                   UIAlertController::kCardWidth, height));
    }

private:
    std::shared_ptr<UIView> card_;
    std::shared_ptr<UILabel> title_;
    std::shared_ptr<UILabel> message_;
};

std::shared_ptr<UILabel> makeLabel(const std::optional<std::string>& text, const UIFont& font) {
    auto label = std::make_shared<UILabel>();
    label->setText(text.value_or(""));
    label->setFont(font);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setNumberOfLines(0);
    return label;
}

} // namespace

std::shared_ptr<UIAlertController>
UIAlertController::alertControllerWithTitle(std::optional<std::string> title,
                                            std::optional<std::string> message,
                                            UIAlertControllerStyle style) {
    auto alert = std::make_shared<UIAlertController>();
    alert->title_ = std::move(title);
    alert->message_ = std::move(message);
    alert->style_ = style;
    return alert;
}

void UIAlertController::loadView() {
    card_ = std::make_shared<UIView>();
    card_->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.97, 0.96));
    card_->layer().cornerRadius = kCornerRadius;
    card_->setClipsToBounds(true);
    titleLabel_ = makeLabel(title_, UIFont::boldSystemFontOfSize(17));
    messageLabel_ = makeLabel(message_, UIFont::systemFontOfSize(13));
    setView(std::make_shared<AlertBackdrop>(card_, titleLabel_, messageLabel_));
}

const std::shared_ptr<UIView>& UIAlertController::cardView() {
    view();
    return card_;
}

const std::shared_ptr<UILabel>& UIAlertController::titleLabel() {
    view();
    return titleLabel_;
}

const std::shared_ptr<UILabel>& UIAlertController::messageLabel() {
    view();
    return messageLabel_;
}

void UIAlertController::prepareForAnimatedPresentation() {
    view()->setAlpha(0.0);
    card_->setTransform(CGAffineTransformMakeScale(kSettleScale, kSettleScale));
}

void UIAlertController::animatePresentation(bool appearing) {
    view()->setAlpha(appearing ? 1.0 : 0.0);
    if (appearing) {
        card_->setTransform(CGAffineTransformIdentity);
    }
}

} // namespace vantri
