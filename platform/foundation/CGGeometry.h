// Screen geometry in points (doubles), shared by the views and the AR view: points, sizes and
// rectangles with the origin at the top left and y growing downwards.
#pragma once

#include <algorithm>

namespace vantri {

struct CGPoint {
    double x = 0.0;
    double y = 0.0;
    constexpr bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    double width = 0.0;
    double height = 0.0;
    constexpr bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;

    constexpr double minX() const { return std::min(origin.x, origin.x + size.width); }
    constexpr double minY() const { return std::min(origin.y, origin.y + size.height); }
    constexpr double maxX() const { return std::max(origin.x, origin.x + size.width); }
    constexpr double maxY() const { return std::max(origin.y, origin.y + size.height); }
    constexpr double midX() const { return origin.x + size.width * 0.5; }
    constexpr double midY() const { return origin.y + size.height * 0.5; }
    constexpr double width() const { return size.width < 0 ? -size.width : size.width; }
    constexpr double height() const { return size.height < 0 ? -size.height : size.height; }
    constexpr CGPoint center() const { return {midX(), midY()}; }
    // Edges count as inside on the top and left only, so tiled rectangles never share a point.
    constexpr bool contains(const CGPoint& p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    constexpr bool operator==(const CGRect&) const = default;
};

constexpr CGPoint CGPointMake(double x, double y) {
    return {x, y};
}
constexpr CGSize CGSizeMake(double width, double height) {
    return {width, height};
}
constexpr CGRect CGRectMake(double x, double y, double width, double height) {
    return {{x, y}, {width, height}};
}
inline constexpr CGPoint CGPointZero{};
inline constexpr CGRect CGRectZero{};

// The rectangle moved in by dx on the left and right and dy on the top and bottom.
constexpr CGRect CGRectInset(const CGRect& r, double dx, double dy) {
    return {{r.minX() + dx, r.minY() + dy}, {r.width() - 2 * dx, r.height() - 2 * dy}};
}

} // namespace vantri
