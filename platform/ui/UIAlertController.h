// A titled message over a dimmed screen: a centred card with the title in bold and the message
// beneath, and the buttons of its actions under them. Two actions sit side by side, split by a
// hairline, when their titles fit (the cancel action on the left); more, or longer titles, are
// stacked (the cancel action last). An alert without actions is a message only. It comes with a
// short fade and settle when presented with animation, and fades out when dismissed with
// animation; from its presentation until its dismissal has ended it takes every touch.
//
// A tap on an enabled action's button dismisses the alert with animation and then runs the
// action's handler on the main queue; once an action is chosen, the others do nothing until the
// alert is presented again.
#pragma once

#include "platform/ui/UIAlertAction.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantri {

enum UIAlertControllerStyle {
    UIAlertControllerStyleActionSheet = 0,
    UIAlertControllerStyleAlert = 1
};

class UIAlertController : public UIViewController {
public:
    static std::shared_ptr<UIAlertController>
    alertControllerWithTitle(std::optional<std::string> title, std::optional<std::string> message,
                             UIAlertControllerStyle style);

    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& message() const { return message_; }
    UIAlertControllerStyle preferredStyle() const { return style_; }

    // Adds a button for `action` after those already there, also while the alert is shown.
    // Refused, with a message on stderr: an empty action, one already added to an alert, and a
    // second cancel action (an alert has one way out).
    void addAction(std::shared_ptr<UIAlertAction> action);
    const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }
    // The button that shows `action` (loads the view); empty for an action not in this alert.
    std::shared_ptr<UIButton> buttonForAction(const std::shared_ptr<UIAlertAction>& action);

    // The card and its two labels; a label without text is hidden.
    const std::shared_ptr<UIView>& cardView();
    const std::shared_ptr<UILabel>& titleLabel();
    const std::shared_ptr<UILabel>& messageLabel();

    void loadView() override;
    void viewWillAppear(bool animated) override;

    static constexpr double kCardWidth = 270.0;
    static constexpr double kActionHeight = 44.0;

protected:
    void prepareForAnimatedPresentation() override;
    void animatePresentation(bool appearing) override;

private:
    void makeActionButtons();
    void actionTapped(const std::shared_ptr<UIAlertAction>& action);

    std::optional<std::string> title_;
    std::optional<std::string> message_;
    UIAlertControllerStyle style_ = UIAlertControllerStyleAlert;
    std::shared_ptr<UIView> card_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UILabel> messageLabel_;
    std::vector<std::shared_ptr<UIAlertAction>> actions_;
    std::vector<std::shared_ptr<UIButton>> buttons_; // one for each action, in the same order
    bool actionChosen_ = false;
};

} // namespace vantri
