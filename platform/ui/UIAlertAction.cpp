#include "platform/ui/UIAlertAction.h"

#include "platform/ui/UIButton.h"

namespace vantri {

std::shared_ptr<UIAlertAction> UIAlertAction::actionWithTitle(std::optional<std::string> title,
                                                              UIAlertActionStyle style,
                                                              Handler handler) {
    return std::make_shared<UIAlertAction>(std::move(title), style, std::move(handler));
}

void UIAlertAction::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (const auto button = button_.lock()) {
        button->setEnabled(enabled);
    }
}

} // namespace vantri
