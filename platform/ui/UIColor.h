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
    static constexpr UIColor redColor() { return {1.0, 0.0, 0.0, 1.0}; }
    static constexpr UIColor greenColor() { return {0.0, 1.0, 0.0, 1.0}; }
    static constexpr UIColor blueColor() { return {0.0, 0.0, 1.0, 1.0}; }
    // Hue, saturation and brightness in 0...1 (values outside are clamped; a hue of 1 is red
    // again), converted to RGB as the toolkit does.
    static UIColor colorWithHueSaturationBrightnessAlpha(double hue, double saturation,
                                                         double brightness, double alpha);

    constexpr UIColor colorWithAlphaComponent(double a) const { return {red, green, blue, a}; }

    constexpr bool operator==(const UIColor&) const = default;
};

std::ostream& operator<<(std::ostream& os, const UIColor& c);

} // namespace vantri
