// A 2-D affine transform as views use it: [a b; c d] on (x, y), then (tx, ty). Points map as
// x' = a x + c y + tx, y' = b x + d y + ty.
#pragma once

#include "platform/foundation/CGGeometry.h"

#include <cmath>
#include <iosfwd>
#include <optional>

namespace vantri {

struct CGAffineTransform {
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double tx = 0.0;
    double ty = 0.0;

    constexpr bool isIdentity() const {
        return a == 1.0 && b == 0.0 && c == 0.0 && d == 1.0 && tx == 0.0 && ty == 0.0;
    }
    constexpr bool operator==(const CGAffineTransform&) const = default;
};

inline constexpr CGAffineTransform CGAffineTransformIdentity{};

constexpr CGAffineTransform CGAffineTransformMakeScale(double sx, double sy) {
    return {sx, 0.0, 0.0, sy, 0.0, 0.0};
}
constexpr CGAffineTransform CGAffineTransformMakeTranslation(double tx, double ty) {
    return {1.0, 0.0, 0.0, 1.0, tx, ty};
}
inline CGAffineTransform CGAffineTransformMakeRotation(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {c, s, -s, c, 0.0, 0.0};
}
// t1 then t2.
constexpr CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1,
                                                    const CGAffineTransform& t2) {
    return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
// Absent when the transform flattens the plane (it has no inverse).
inline std::optional<CGAffineTransform> CGAffineTransformInvert(const CGAffineTransform& t) {
    const double det = t.a * t.d - t.b * t.c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        return std::nullopt;
    }
    const double a = t.d / det;
    const double b = -t.b / det;
    const double c = -t.c / det;
    const double d = t.a / det;
    return CGAffineTransform{a, b, c, d, -(t.tx * a + t.ty * c), -(t.tx * b + t.ty * d)};
}
constexpr CGPoint CGPointApplyAffineTransform(const CGPoint& p, const CGAffineTransform& t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
// The smallest upright rectangle holding the transformed corners.
CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t);

std::ostream& operator<<(std::ostream& os, const CGAffineTransform& t);

} // namespace vantri
