// A view that shows one image, stretched to its bounds unless told otherwise.
#pragma once

#include "platform/ui/UIImage.h"
#include "platform/ui/UIView.h"

#include <memory>

namespace vantri {

enum UIViewContentMode {
    UIViewContentModeScaleToFill = 0,
    UIViewContentModeScaleAspectFit = 1,
    UIViewContentModeCenter = 4,
};

class UIImageView : public UIView {
public:
    UIImageView();
    explicit UIImageView(std::shared_ptr<UIImage> image);

    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image) {
        if (image != image_) {
            image_ = std::move(image);
            setNeedsDisplay();
        }
    }
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode) {
        contentMode_ = mode;
        setNeedsDisplay();
    }
    // Where the image is drawn in the bounds (zero size without an image).
    CGRect imageRect() const;

private:
    std::shared_ptr<UIImage> image_;
    UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
};

// Where an image of `imageSize` lands in `bounds` for a content mode.
CGRect UIContentModeRect(const CGRect& bounds, const CGSize& imageSize, UIViewContentMode mode);

} // namespace vantri
