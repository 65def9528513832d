// A control that shows an image chosen by its state. A state without its own image shows the
// normal one; the image is drawn centred at its own size, shrunk to fit when larger.
#pragma once

#include "platform/ui/UIControl.h"
#include "platform/ui/UIImage.h"

#include <array>
#include <memory>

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

private:
    static std::size_t slot(UIControlState state);
    std::array<std::shared_ptr<UIImage>, 4> images_; // normal, highlighted, disabled, selected
};

} // namespace vantri
