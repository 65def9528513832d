// Draws a view tree as the user sees it at one moment, with Cairo, into a straight-alpha RGBA
// overlay that goes over the 3-D picture: every view in its presentation state (running view
// animations at the given time), labels through the same text layout that measured them,
// button and image-view pictures, tip bubbles with their arrow and shadow. It only reads the
// views. One painter per drawing thread; it keeps its canvas and the pictures it has prepared
// between frames.
#pragma once

#include "platform/ui/UIImage.h"
#include "platform/ui/UIView.h"

#include <functional>
#include <memory>

namespace vantri {

class OverlayPainter {
public:
    OverlayPainter();
    ~OverlayPainter();
    OverlayPainter(const OverlayPainter&) = delete;
    OverlayPainter& operator=(const OverlayPainter&) = delete;

    // The tree under `root` (normally a window), in root's own coordinates, at `time` on the
    // animation clock, with `scale` pixels per point. The overlay is root's bounds times the
    // scale, rounded up; absent when that is not a size an image can have. A content host (the
    // AR view) leaves its area clear, whatever lies beneath it, for the picture the overlay goes
    // over; the views above it are painted.
    std::shared_ptr<UIImage> paint(const UIView& root, double scale, double time);
    std::shared_ptr<UIImage> paint(const UIView& root, double scale) {
        return paint(root, scale, UIAnimationTime());
    }

    // The whole screen as a person sees it: the views in order over the display's black, each
    // content host (the AR view) showing the picture `content` gives for it, scaled to its
    // bounds, over the views beneath it and under the views above. Opaque; absent when the size
    // is not one an image can have or no content provider is given.
    using ContentProvider = std::function<std::shared_ptr<UIImage>(const UIView& host)>;
    std::shared_ptr<UIImage> paintScreen(const UIView& root, double scale, double time,
                                         const ContentProvider& content);

    // The overlay laid straight over `frame` (the 3-D picture, of root's size at the frame's
    // scale) without an overlay image in between: one new picture per frame. Absent when the
    // frame's size is not root's bounds times its scale.
    std::shared_ptr<UIImage> paintOver(const UIImage& frame, const UIView& root, double time);

    // Pictures prepared for drawing and still alive (a cache that forgets dropped images).
    std::size_t cachedImageCount() const;

private:
    bool paintCanvas(const UIView& root, double scale, double time, const ContentProvider& content);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// `overlay` over `frame` (straight alpha, Porter-Duff "over"), with the frame's scale. Absent
// when the two differ in pixel size.
std::shared_ptr<UIImage> UIImageCompositeOver(const UIImage& overlay, const UIImage& frame);

} // namespace vantri
