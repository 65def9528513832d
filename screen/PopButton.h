// The pop-out menu: a column of buttons stacked on one spot that fans out upwards above the
// last button (the anchor, which never moves) and gathers back onto it. Because the fanned-out
// buttons lie outside the control's own bounds, its hit test reaches them there.
#pragma once

#include "platform/ui/UIButton.h"
#include "platform/ui/UIControl.h"

#include <memory>
#include <vector>

namespace vantri {

class PopButton : public UIControl {
public:
    // Every button must already have its final size. The control becomes as large as the
    // largest width and the largest height among them, and stacks them all on its centre; the
    // last is the frontmost. Empty entries are left out.
    explicit PopButton(std::vector<std::shared_ptr<UIButton>> buttons);

    // Fans the buttons out upwards (0.2 s, ease-out); ignored while open. The state flips at
    // once, not when the animations end.
    void open();
    // Gathers every button back onto the centre (0.2 s, ease-out); ignored while closed.
    void close();

    bool isOn() const { return isOn_; }
    const std::vector<std::shared_ptr<UIButton>>& buttonArray() const { return buttonArray_; }

    // While open, a point within the control's width goes to the first button whose frame holds
    // it, whatever its height, and even when that button is disabled or hidden. Everything
    // else goes to the toolkit's own hit test.
    std::shared_ptr<UIView> hitTest(const CGPoint& point, const UIEvent* event) override;

    static constexpr double kSpacing = 10.0;
    static constexpr double kDuration = 0.2;

private:
    bool isOn_ = false;
    std::vector<std::shared_ptr<UIButton>> buttonArray_;
};

} // namespace vantri
