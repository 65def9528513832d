#include "platform/ui/UIImageView.h"

#include <algorithm>

namespace vantri {

UIImageView::UIImageView() {
    setUserInteractionDefault(false);
}

UIImageView::UIImageView(std::shared_ptr<UIImage> image) : image_(std::move(image)) {
    setUserInteractionDefault(false);
    if (image_) {
        setFrame(CGRectMake(0, 0, image_->width(), image_->height()));
    }
}

CGRect UIImageView::imageRect() const {
    return image_ ? UIContentModeRect(bounds(), {image_->width(), image_->height()}, contentMode_)
                  : CGRect{};
}

CGRect UIContentModeRect(const CGRect& bounds, const CGSize& imageSize, UIViewContentMode mode) {
    if (mode == UIViewContentModeScaleToFill || imageSize.width <= 0.0 || imageSize.height <= 0.0) {
        return bounds;
    }
    double s = 1.0;
    if (mode == UIViewContentModeScaleAspectFit) {
        s = std::min(bounds.width() / imageSize.width, bounds.height() / imageSize.height);
    }
    const double w = imageSize.width * s;
    const double h = imageSize.height * s;
    return CGRectMake(bounds.midX() - w * 0.5, bounds.midY() - h * 0.5, w, h);
}

} // namespace vantri
