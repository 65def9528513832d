// A control that shows an image or a title chosen by its state. A state without its own image,
// title or title colour shows the normal one; the image is drawn centred at its own size, shrunk
// to fit when larger, and the title on one line centred in the bounds by the title label.
#pragma once

#include "platform/ui/UIColor.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace vantri {

enum UIButtonType { UIButtonTypeCustom = 0, UIButtonTypeSystem = 1 };

class UIButton : public UIControl {
public:
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type = UIButtonTypeCustom);
    using UIControl::UIControl;

    void setImage(std::shared_ptr<UIImage> image, UIControlState state);
    // The image set for the state, else the normal one; may be empty.
    std::shared_ptr<UIImage> imageForState(UIControlState state) const;
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }

    void setTitle(std::optional<std::string> title, UIControlState state);
    std::optional<std::string> titleForState(UIControlState state) const;
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    // Black unless set.
    void setTitleColor(std::optional<UIColor> color, UIControlState state);
    UIColor titleColorForState(UIControlState state) const;
    // The label that shows the current title: a subview filling the button, made on first use
    // (setting a title makes it). Its font is the button's to set.
    const std::shared_ptr<UILabel>& titleLabel();

    void layoutSubviews() override;

protected:
    void stateDidChange() override;

private:
    static std::size_t slot(UIControlState state);
    void showTitle();

    std::array<std::shared_ptr<UIImage>, 4> images_; // normal, highlighted, disabled, selected
    std::array<std::optional<std::string>, 4> titles_;
    std::array<std::optional<UIColor>, 4> titleColors_;
    std::shared_ptr<UILabel> titleLabel_;
};

} // namespace vantri
