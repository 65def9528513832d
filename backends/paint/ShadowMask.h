// Soft shadows for the painter: a shape's coverage rendered into an alpha mask, blurred, and
// painted through in the shadow colour. Cairo has no blur of its own.
#pragma once

#include "platform/foundation/CGGeometry.h"
#include "platform/ui/UIColor.h"

#include <cairo.h>

#include <functional>

namespace vantri {

struct ShadowStyle {
    UIColor color = UIColor::blackColor();
    double opacity = 0.0;
    CGSize offset;       // points, in the shape's coordinates
    double radius = 0.0; // points of blur, as the toolkit's layers give it
};

// Paints the shadow of the shape that `path` traces (in the current user space of `cr`), whose
// bounding box is `extents`, beneath whatever is drawn next. Nothing is drawn for a shadow that
// cannot be seen or would need an unreasonably large mask.
void paintShadow(cairo_t* cr, const std::function<void(cairo_t*)>& path, const CGRect& extents,
                 const ShadowStyle& style);

// Blurs an 8-bit alpha image in place with three box passes each way (close to a Gaussian of
// standard deviation `sigma` pixels).
void blurAlpha(unsigned char* data, int width, int height, int stride, double sigma);

} // namespace vantri
