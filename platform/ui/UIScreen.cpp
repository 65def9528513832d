#include "platform/ui/UIScreen.h"

#include "platform/ui/UIImage.h"

#include <cmath>

namespace vantri {

UIScreen& UIScreen::mainScreen() {
    static UIScreen screen;
    return screen;
}

void UIScreen::setBoundsSize(const CGSize& size) {
    if (std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0.0 &&
        size.height > 0.0) {
        bounds_ = {{0.0, 0.0}, size};
    }
}

void UIScreen::setScale(double scale) {
    if (std::isfinite(scale) && scale > 0.0) {
        scale_ = scale;
        UIImage::setNamedImageScale(scale);
    }
}

} // namespace vantri
