/*
 * Bounds a rectangle after a transform and prints transforms as six numbers in a, b, c, d, tx, ty
 * order.
 */
#include "platform/ui/CGAffineTransform.h"

#include <algorithm>
#include <ostream>

namespace vantri {

CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t) {
    // All four corners are needed because rotation or shear can make any corner the extreme one: a
    // 90° rotation of (0,0,1,1) maps corners to (0,0), (0,1), (-1,0), (-1,1), giving (-1,0,1,1).
    const CGPoint corners[4] = {
        CGPointApplyAffineTransform({r.minX(), r.minY()}, t),
        CGPointApplyAffineTransform({r.maxX(), r.minY()}, t),
        CGPointApplyAffineTransform({r.minX(), r.maxY()}, t),
        CGPointApplyAffineTransform({r.maxX(), r.maxY()}, t),
    };
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const CGPoint& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

std::ostream& operator<<(std::ostream& os, const CGAffineTransform& t) {
    return os << "[" << t.a << ' ' << t.b << ' ' << t.c << ' ' << t.d << ' ' << t.tx << ' ' << t.ty
              << ']';
}

} // namespace vantri
