#include "backends/desktop/DesktopWindowLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vantri {

DesktopWindowLayout::WindowSize DesktopWindowLayout::windowSize(const CGSize& points, double zoom,
                                                                int usableWidth, int usableHeight) {
    WindowSize size;
    if (!(zoom > 0.0) || !std::isfinite(zoom)) {
        zoom = 1.0;
    }
    double units = zoom;
    const double roomWidth = usableWidth;
    const double roomHeight = usableHeight - kFrameAllowance;
    if (roomWidth > 0.0 && roomHeight > 0.0) {
        const double fit = std::min(roomWidth / points.width, roomHeight / points.height);
        if (fit < units) {
            units = fit;
            size.shrunk = true;
        }
    }
    size.unitsPerPoint = units;
    size.width = std::max(1, static_cast<int>(std::floor(points.width * units + 1e-9)));
    size.height = std::max(1, static_cast<int>(std::floor(points.height * units + 1e-9)));
    return size;
}

DesktopWindowLayout::Placement DesktopWindowLayout::place(const CGSize& points, double width,
                                                          double height) {
    Placement p;
    if (!(width > 0.0 && height > 0.0 && points.width > 0.0 && points.height > 0.0)) {
        return p;
    }
    p.scale = std::min(width / points.width, height / points.height);
    p.width = points.width * p.scale;
    p.height = points.height * p.scale;
    p.x = (width - p.width) * 0.5;
    p.y = (height - p.height) * 0.5;
    return p;
}

std::optional<CGPoint>
DesktopWindowLayout::pointAt(const CGSize& points, const Placement& placement, double x, double y) {
    if (!(placement.scale > 0.0)) {
        return std::nullopt;
    }
    const CGPoint p{(x - placement.x) / placement.scale, (y - placement.y) / placement.scale};
    if (!(p.x >= 0.0 && p.y >= 0.0 && p.x < points.width && p.y < points.height)) {
        return std::nullopt;
    }
    return p;
}

std::optional<CGSize> DesktopWindowLayout::parseScreenSize(std::string_view text,
                                                           std::string* error) {
    const auto refuse = [&](const std::string& why) -> std::optional<CGSize> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    const std::string shown = "\"" + std::string(text) + "\"";
    std::size_t cut = text.find_first_of("xX");
    std::size_t sepLength = 1;
    if (cut == std::string_view::npos) {
        cut = text.find("\xC3\x97"); // ×
        sepLength = 2;
    }
    if (cut == std::string_view::npos) {
        return refuse(shown + " is not a size: expected WIDTHxHEIGHT in points, such as 375x812");
    }
    const auto number = [](std::string_view part) -> std::optional<double> {
        double value = 0.0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec != std::errc() || end != part.data() + part.size() || part.empty() ||
            !std::isfinite(value)) {
            return std::nullopt;
        }
        return value;
    };
    const auto w = number(text.substr(0, cut));
    const auto h = number(text.substr(cut + sepLength));
    if (!w || !h) {
        return refuse(shown + " is not a size: expected WIDTHxHEIGHT in points, such as 375x812");
    }
    if (*w < kMinSide || *h < kMinSide || *w > kMaxSide || *h > kMaxSide) {
        return refuse(shown + ": each side must be from " + std::to_string(int(kMinSide)) + " to " +
                      std::to_string(int(kMaxSide)) + " points");
    }
    return CGSize{*w, *h};
}

} // namespace vantri
