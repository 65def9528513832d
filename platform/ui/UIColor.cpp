#include "platform/ui/UIColor.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vantri {

UIColor UIColor::colorWithHueSaturationBrightnessAlpha(double hue, double saturation,
                                                       double brightness, double alpha) {
    const auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    const double s = unit(saturation);
    const double v = unit(brightness);
    // Six sectors of the colour wheel; within each one channel rises or falls linearly.
    const double h = unit(hue) * 6.0;
    const double sector = std::floor(h);
    const double f = h - sector;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    const double a = unit(alpha);
    switch (static_cast<int>(sector) % 6) {
    case 0:
        return {v, t, p, a};
    case 1:
        return {q, v, p, a};
    case 2:
        return {p, v, t, a};
    case 3:
        return {p, q, v, a};
    case 4:
        return {t, p, v, a};
    default:
        return {v, p, q, a};
    }
}

std::ostream& operator<<(std::ostream& os, const UIColor& c) {
    return os << "rgba(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ')';
}

} // namespace vantri
