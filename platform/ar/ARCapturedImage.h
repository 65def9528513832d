// The picture the camera took for a frame, handed over by the source that saw it, so the
// picture and the tracking of one frame always belong together. A device's tracker hands its
// pixels; the simulated world hands what a renderer needs to draw the room as its true camera
// saw it. Renderers look at the kind they know and draw a neutral backdrop for any other.
#pragma once

#include "platform/ui/UIImage.h"

#include <memory>

namespace vantri {

class ARCapturedImage {
public:
    virtual ~ARCapturedImage() = default;
};

// Pixels straight from a camera, the size of the view they fill.
class ARPixelCapturedImage final : public ARCapturedImage {
public:
    explicit ARPixelCapturedImage(std::shared_ptr<const UIImage> pixels)
        : pixels_(std::move(pixels)) {}
    const std::shared_ptr<const UIImage>& pixels() const { return pixels_; }

private:
    std::shared_ptr<const UIImage> pixels_;
};

} // namespace vantri
