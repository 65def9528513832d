// An RGBA colour value, components in 0...1, as the toolkit passes it to labels and materials.
#pragma once

#include <iosfwd>

namespace vantri {

struct UIColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    static constexpr UIColor colorWithRedGreenBlueAlpha(double r, double g, double b, double a) {
        return {r, g, b, a};
    }
    static constexpr UIColor colorWithWhiteAlpha(double white, double a) {
        return {white, white, white, a};
    }
    static constexpr UIColor blackColor() { return {0.0, 0.0, 0.0, 1.0}; }
    static constexpr UIColor whiteColor() { return {1.0, 1.0, 1.0, 1.0}; }
    static constexpr UIColor clearColor() { return {0.0, 0.0, 0.0, 0.0}; }

    constexpr UIColor colorWithAlphaComponent(double a) const { return {red, green, blue, a}; }

    constexpr bool operator==(const UIColor&) const = default;
};

std::ostream& operator<<(std::ostream& os, const UIColor& c);

} // namespace vantri
