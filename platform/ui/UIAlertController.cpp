#include "platform/ui/UIAlertController.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace vantri {

namespace {

constexpr double kSideInset = 16.0;
constexpr double kTopInset = 20.0;
constexpr double kBottomInset = 20.0;
constexpr double kLineGap = 4.0;
constexpr double kCornerRadius = 14.0;
constexpr double kSettleScale = 1.15; // the card settles from slightly larger
constexpr double kTitleSize = 17.0;
constexpr double kMessageSize = 13.0;
constexpr double kActionTitleSize = 17.0;
constexpr double kActionTitleInset = 8.0; // a title keeps this far from its button's sides

constexpr UIColor kTint = UIColor::colorWithRedGreenBlueAlpha(0.0, 0.478, 1.0, 1.0);
constexpr UIColor kDestructive = UIColor::colorWithRedGreenBlueAlpha(1.0, 0.231, 0.188, 1.0);
constexpr UIColor kDisabledTitle = UIColor::colorWithWhiteAlpha(0.0, 0.3);
constexpr UIColor kHairline = UIColor::colorWithWhiteAlpha(0.0, 0.2);
constexpr UIColor kPressed = UIColor::colorWithWhiteAlpha(0.0, 0.08);

// An action's button: shaded while a finger is on it.
class AlertActionButton final : public UIButton {
protected:
    void stateDidChange() override {
        UIButton::stateDidChange();
        setBackgroundColor(isHighlighted() ? std::optional(kPressed) : std::nullopt);
    }
};

// Dims the screen and keeps the card centred whatever size it is given; lays out the texts and
// the action buttons in the card.
class AlertBackdrop final : public UIView {
public:
    struct Row {
        std::shared_ptr<UIButton> button;
        UIAlertActionStyle style;
    };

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

    // Replaces the buttons (in the order they were added) and lays the card out again.
    void setRows(std::vector<Row> rows) {
        for (const auto& view : buttons_) {
            view->removeFromSuperview();
        }
        for (const auto& view : hairlines_) {
            view->removeFromSuperview();
        }
        hairlines_.clear();
        sideBySide_ =
            rows.size() == 2 && std::all_of(rows.begin(), rows.end(), [](const Row& r) {
                const double width = r.button->titleLabel()->sizeThatFits({}).width;
                return width <= UIAlertController::kCardWidth * 0.5 - 2 * kActionTitleInset;
            });
        // The way out sits where the thumb expects it: on the left of a pair, else last.
        const auto cancel = std::find_if(rows.begin(), rows.end(), [](const Row& r) {
            return r.style == UIAlertActionStyleCancel;
        });
        if (cancel != rows.end()) {
            const Row row = *cancel;
            rows.erase(cancel);
            rows.insert(sideBySide_ ? rows.begin() : rows.end(), row);
        }
        buttons_.clear();
        for (const auto& row : rows) {
            buttons_.push_back(row.button);
            card_->addSubview(row.button);
        }
        const std::size_t lines = rows.empty() ? 0 : sideBySide_ ? 2 : rows.size();
        for (std::size_t i = 0; i < lines; ++i) {
            auto hairline = std::make_shared<UIView>();
            hairline->setBackgroundColor(kHairline);
            hairline->setUserInteractionEnabled(false);
            card_->addSubview(hairline);
            hairlines_.push_back(std::move(hairline));
        }
        layoutSubviews();
    }

    void layoutSubviews() override {
        constexpr double width = UIAlertController::kCardWidth;
        const double inner = width - 2 * kSideInset;
        double y = 0.0;
        for (const auto& label : {title_, message_}) {
            if (label->text().empty()) {
                label->setHidden(true);
                continue;
            }
            label->setHidden(false);
            const double h = std::ceil(label->sizeThatFits({inner, 0.0}).height);
            y += y > 0.0 ? kLineGap : kTopInset;
            label->setFrame(CGRectMake(kSideInset, y, inner, h));
            y += h;
        }
        if (y > 0.0) {
            y += kBottomInset;
        } else if (buttons_.empty()) {
            y = kTopInset + kBottomInset; // an empty card keeps its margins
        }
        y = layoutButtons(y);
        const CGRect b = bounds();
        card_->setFrame(CGRectMake(std::round(b.midX() - width * 0.5),
                                   std::round(b.midY() - y * 0.5), width, y));
    }

private:
    // Below `top`; returns the card's height.
    double layoutButtons(double top) {
        constexpr double width = UIAlertController::kCardWidth;
        constexpr double height = UIAlertController::kActionHeight;
        const double hair = 1.0 / UIScreen::mainScreen().scale(); // one device pixel
        double y = top;
        if (sideBySide_) {
            const double half = std::round((width - hair) * 0.5 * 2.0) / 2.0;
            hairlines_[0]->setFrame(CGRectMake(0, y, width, hair));
            y += hair;
            buttons_[0]->setFrame(CGRectMake(0, y, half, height));
            hairlines_[1]->setFrame(CGRectMake(half, y, hair, height));
            buttons_[1]->setFrame(CGRectMake(half + hair, y, width - half - hair, height));
            return y + height;
        }
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            hairlines_[i]->setHidden(y == 0.0); // no line along the card's top edge
            hairlines_[i]->setFrame(CGRectMake(0, y, width, hair));
            y += y > 0.0 ? hair : 0.0;
            buttons_[i]->setFrame(CGRectMake(0, y, width, height));
            y += height;
        }
        return y;
    }

    std::shared_ptr<UIView> card_;
    std::shared_ptr<UILabel> title_;
    std::shared_ptr<UILabel> message_;
    std::vector<std::shared_ptr<UIButton>> buttons_; // in the order shown
    std::vector<std::shared_ptr<UIView>> hairlines_;
    bool sideBySide_ = false;
};

std::shared_ptr<UILabel> makeLabel(const std::optional<std::string>& text, const UIFont& font) {
    auto label = std::make_shared<UILabel>();
    label->setText(text.value_or(""));
    label->setFont(font);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setNumberOfLines(0);
    return label;
}

void refuseAction(const char* why) {
    std::cerr << "ui: cannot add the action to the alert: " << why << '\n';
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

void UIAlertController::addAction(std::shared_ptr<UIAlertAction> action) {
    if (!action) {
        refuseAction("there is no action");
        return;
    }
    if (action->added_) {
        refuseAction("it is already in an alert");
        return;
    }
    if (action->style() == UIAlertActionStyleCancel &&
        std::any_of(actions_.begin(), actions_.end(),
                    [](const auto& a) { return a->style() == UIAlertActionStyleCancel; })) {
        refuseAction("the alert has a cancel action already");
        return;
    }
    action->added_ = true;
    actions_.push_back(std::move(action));
    if (isViewLoaded()) {
        makeActionButtons();
    }
}

std::shared_ptr<UIButton>
UIAlertController::buttonForAction(const std::shared_ptr<UIAlertAction>& action) {
    view();
    const auto it = std::find(actions_.begin(), actions_.end(), action);
    return it == actions_.end() ? nullptr : buttons_[std::size_t(it - actions_.begin())];
}

void UIAlertController::loadView() {
    card_ = std::make_shared<UIView>();
    card_->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.97, 0.96));
    card_->layer().cornerRadius = kCornerRadius;
    card_->setClipsToBounds(true);
    titleLabel_ = makeLabel(title_, UIFont::boldSystemFontOfSize(kTitleSize));
    messageLabel_ = makeLabel(message_, UIFont::systemFontOfSize(kMessageSize));
    setView(std::make_shared<AlertBackdrop>(card_, titleLabel_, messageLabel_));
    makeActionButtons();
}

void UIAlertController::makeActionButtons() {
    for (const auto& action : actions_) {
        action->button_.reset();
    }
    buttons_.clear();
    std::vector<AlertBackdrop::Row> rows;
    for (const auto& action : actions_) {
        auto button = std::make_shared<AlertActionButton>();
        const bool destructive = action->style() == UIAlertActionStyleDestructive;
        button->titleLabel()->setFont(action->style() == UIAlertActionStyleDefault
                                          ? UIFont::boldSystemFontOfSize(kActionTitleSize)
                                          : UIFont::systemFontOfSize(kActionTitleSize));
        button->setTitle(action->title().value_or(""), UIControlStateNormal);
        button->setTitleColor(destructive ? kDestructive : kTint, UIControlStateNormal);
        button->setTitleColor(kDisabledTitle, UIControlStateDisabled);
        button->setEnabled(action->isEnabled());
        button->addAction(
            [weakSelf = weak_from_this(), action](UIControl&) {
                if (const auto self = weakSelf.lock()) {
                    static_cast<UIAlertController&>(*self).actionTapped(action);
                }
            },
            UIControlEventTouchUpInside);
        action->button_ = button;
        buttons_.push_back(button);
        rows.push_back({button, action->style()});
    }
    static_cast<AlertBackdrop&>(*view()).setRows(std::move(rows));
}

void UIAlertController::actionTapped(const std::shared_ptr<UIAlertAction>& action) {
    if (actionChosen_ || !action->isEnabled()) {
        return;
    }
    actionChosen_ = true;
    auto run = [action] {
        if (action->handler_) {
            action->handler_(*action);
        }
    };
    if (const auto presenter = presentingViewController()) {
        presenter->dismissViewControllerAnimated(true, std::move(run));
    } else {
        MainQueue::main().async(std::move(run)); // shown some other way: nothing to dismiss
    }
}

void UIAlertController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    actionChosen_ = false;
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
