// A titled message over a dimmed screen: a centred card with the title in bold and the message
// beneath. It comes with a short fade and settle when presented with animation, and fades out
// when dismissed with animation. Only the alert look is drawn; it has no buttons.
#pragma once

#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"

#include <memory>
#include <optional>
#include <string>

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

    // The card and its two labels; a label without text is hidden.
    const std::shared_ptr<UIView>& cardView();
    const std::shared_ptr<UILabel>& titleLabel();
    const std::shared_ptr<UILabel>& messageLabel();

    void loadView() override;

    static constexpr double kCardWidth = 270.0;

protected:
    void prepareForAnimatedPresentation() override;
    void animatePresentation(bool appearing) override;

private:
    std::optional<std::string> title_;
    std::optional<std::string> message_;
    UIAlertControllerStyle style_ = UIAlertControllerStyleAlert;
    std::shared_ptr<UIView> card_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UILabel> messageLabel_;
};

} // namespace vantri
