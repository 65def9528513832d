/*
 * Builds cubic-Bézier pacing curves from names or control points and evaluates them. The factory
 * clamps the control x values to 0...1 and replaces non-finite y values with 0. It marks a curve
 * linear when both control points lie on the diagonal. evaluate then solves x(t) = time for t and
 * returns y(t).
 */
#include "platform/quartzcore/CAMediaTimingFunction.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vantri {

CAMediaTimingFunction CAMediaTimingFunction::functionWithName(CAMediaTimingFunctionName name) {
    switch (name) {
    case CAMediaTimingFunctionName::linear:
        return {};
    case CAMediaTimingFunctionName::easeIn:
        return functionWithControlPoints(0.42f, 0.0f, 1.0f, 1.0f);
    case CAMediaTimingFunctionName::easeOut:
        return functionWithControlPoints(0.0f, 0.0f, 0.58f, 1.0f);
    case CAMediaTimingFunctionName::easeInEaseOut:
        return functionWithControlPoints(0.42f, 0.0f, 0.58f, 1.0f);
    case CAMediaTimingFunctionName::defaultCurve:
        return functionWithControlPoints(0.25f, 0.1f, 0.25f, 1.0f);
    }
    return {};
}

CAMediaTimingFunction CAMediaTimingFunction::functionWithControlPoints(float c1x, float c1y,
                                                                       float c2x, float c2y) {
    auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    c1x = unit(c1x);
    c2x = unit(c2x);
    c1y = finite(c1y);
    c2y = finite(c2y);
    // For example, (0.3, 0.3, 0.7, 0.7) lies on y = x, so evaluate returns x without solving.
    const bool linear = c1x == c1y && c2x == c2y;
    return CAMediaTimingFunction(c1x, c1y, c2x, c2y, linear);
}

namespace {

// One coordinate of the cubic Bézier with end points 0 and 1.
double bezier(double t, double p1, double p2) {
    const double u = 1.0 - t;
    return 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t;
}

double bezierSlope(double t, double p1, double p2) {
    const double u = 1.0 - t;
    return 3.0 * u * u * p1 + 6.0 * u * t * (p2 - p1) + 3.0 * t * t * (1.0 - p2);
}

} // namespace

double CAMediaTimingFunction::evaluate(double x) const {
    // Written as !(x > 0) so that NaN also maps to 0.
    if (!(x > 0.0)) {
        return 0.0;
    }
    if (x >= 1.0) {
        return 1.0;
    }
    if (linear_) {
        return x;
    }
    // Find the curve parameter whose x is the time fraction: Newton first, bisection when the
    // slope is too flat to trust. x(t) is monotonic because both control x lie in 0...1.
    double t = x;
    // Up to eight Newton steps starting at t = x. A flat slope or a step that leaves 0...1 falls
    // through to bisection, which restarts from the whole interval.
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(t, c1x_, c2x_) - x;
        if (std::fabs(err) < 1e-7) {
            return bezier(t, c1y_, c2y_);
        }
        const double slope = bezierSlope(t, c1x_, c2x_);
        if (std::fabs(slope) < 1e-6) {
            break;
        }
        t -= err / slope;
        if (t < 0.0 || t > 1.0) {
            break;
        }
    }
    double lo = 0.0;
    double hi = 1.0;
    t = x;
    // Sixty halvings narrow the interval to about 8.7e-19, far below the 1e-7 tolerance, so the
    // loop ends by tolerance or by count.
    for (int i = 0; i < 60; ++i) {
        const double v = bezier(t, c1x_, c2x_);
        if (std::fabs(v - x) < 1e-7) {
            break;
        }
        (v < x ? lo : hi) = t;
        t = 0.5 * (lo + hi);
    }
    // On either exit t is the closest estimate reached, so y is taken there.
    return bezier(t, c1y_, c2y_);
}

std::ostream& operator<<(std::ostream& os, const CAMediaTimingFunction& f) {
    return os << "timing(" << f.c1x() << ", " << f.c1y() << ", " << f.c2x() << ", " << f.c2y()
              << ')';
}

} // namespace vantri
