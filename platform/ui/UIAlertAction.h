// One button of an alert: its title, its style and what a tap on it does. The handler runs on
// the main queue once the alert has been dismissed. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantri {

class UIButton;

enum UIAlertActionStyle {
    UIAlertActionStyleDefault = 0,
    UIAlertActionStyleCancel = 1,
    UIAlertActionStyleDestructive = 2
};

class UIAlertAction {
public:
    using Handler = std::function<void(UIAlertAction& action)>;

    static std::shared_ptr<UIAlertAction> actionWithTitle(std::optional<std::string> title,
                                                          UIAlertActionStyle style,
                                                          Handler handler = {});

    const std::optional<std::string>& title() const { return title_; }
    UIAlertActionStyle style() const { return style_; }
    // A disabled action's button is greyed out and does nothing when tapped.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    UIAlertAction(std::optional<std::string> title, UIAlertActionStyle style, Handler handler)
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
    UIAlertAction(const UIAlertAction&) = delete;
    UIAlertAction& operator=(const UIAlertAction&) = delete;

private:
    friend class UIAlertController;

    std::optional<std::string> title_;
    UIAlertActionStyle style_;
    Handler handler_;
    bool enabled_ = true;
    bool added_ = false;             // an action belongs to one alert
    std::weak_ptr<UIButton> button_; // while its alert's view shows it
};

} // namespace vantri
