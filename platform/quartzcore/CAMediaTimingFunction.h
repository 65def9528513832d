// Pacing curves for animations: a cubic Bézier from (0, 0) to (1, 1) that maps the fraction of
// time gone to the fraction of the change made.
#pragma once

#include <iosfwd>

namespace vantri {

enum class CAMediaTimingFunctionName { linear, easeIn, easeOut, easeInEaseOut, defaultCurve };
inline constexpr CAMediaTimingFunctionName kCAMediaTimingFunctionLinear =
    CAMediaTimingFunctionName::linear;
inline constexpr CAMediaTimingFunctionName kCAMediaTimingFunctionEaseIn =
    CAMediaTimingFunctionName::easeIn;
inline constexpr CAMediaTimingFunctionName kCAMediaTimingFunctionEaseOut =
    CAMediaTimingFunctionName::easeOut;
inline constexpr CAMediaTimingFunctionName kCAMediaTimingFunctionEaseInEaseOut =
    CAMediaTimingFunctionName::easeInEaseOut;
inline constexpr CAMediaTimingFunctionName kCAMediaTimingFunctionDefault =
    CAMediaTimingFunctionName::defaultCurve;

class CAMediaTimingFunction {
public:
    // Linear.
    constexpr CAMediaTimingFunction() = default;

    static CAMediaTimingFunction functionWithName(CAMediaTimingFunctionName name);
    // Control points outside 0...1 in x are clamped, so the curve stays a function of time.
    static CAMediaTimingFunction functionWithControlPoints(float c1x, float c1y, float c2x,
                                                           float c2y);

    // Progress at time fraction x; x is clamped to 0...1.
    double evaluate(double x) const;

    float c1x() const { return c1x_; }
    float c1y() const { return c1y_; }
    float c2x() const { return c2x_; }
    float c2y() const { return c2y_; }
    bool isLinear() const { return linear_; }

    bool operator==(const CAMediaTimingFunction&) const = default;

private:
    constexpr CAMediaTimingFunction(float c1x, float c1y, float c2x, float c2y, bool linear)
        : c1x_(c1x), c1y_(c1y), c2x_(c2x), c2y_(c2y), linear_(linear) {}

    float c1x_ = 0.0f;
    float c1y_ = 0.0f;
    float c2x_ = 1.0f;
    float c2y_ = 1.0f;
    bool linear_ = true;
};

std::ostream& operator<<(std::ostream& os, const CAMediaTimingFunction& f);

} // namespace vantri
