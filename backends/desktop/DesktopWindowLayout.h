// Where the phone's screen goes on the desktop: the window's size for a screen of so many points
// (shrunk uniformly when the display cannot hold it, never cropped), where the screen lies in a
// window or a drawable of any size (centred, whole, the same scale both ways), and the way back
// from a mouse or finger position to the screen's points.
#pragma once

#include "platform/foundation/CGGeometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantri {

struct DesktopWindowLayout {
    // What the window manager's title bar and frame may take beside the window itself, in the
    // display's units, so that a window sized to the usable area still shows whole.
    static constexpr int kFrameAllowance = 48;
    // Phone screens, in points: anything smaller cannot hold the screen's controls, anything
    // larger is no phone.
    static constexpr double kMinSide = 200.0;
    static constexpr double kMaxSide = 4096.0;

    // The window's size in display units for a screen of `points` at `zoom` units a point,
    // within a usable display area of `usableWidth` x `usableHeight` units.
    struct WindowSize {
        int width = 0;
        int height = 0;
        double unitsPerPoint = 1.0; // zoom, or less when it had to shrink
        bool shrunk = false;
    };
    static WindowSize windowSize(const CGSize& points, double zoom, int usableWidth,
                                 int usableHeight);

    // The screen inside an area of `width` x `height` (a window's units or a drawable's pixels):
    // as large as fits, centred. Empty area: scale 0.
    struct Placement {
        double x = 0.0;     // left edge of the screen in the area
        double y = 0.0;     // top edge
        double scale = 0.0; // area units a point
        double width = 0.0; // the screen's size in the area's units
        double height = 0.0;
    };
    static Placement place(const CGSize& points, double width, double height);

    // The screen point under (x, y) of the area the placement was made for; absent off the
    // screen (in the bars beside it).
    static std::optional<CGPoint> pointAt(const CGSize& points, const Placement& placement,
                                          double x, double y);

    // "WxH" in points, as `--screen` takes it ("390x844", also with "X" or "×"). Absent, with
    // the reason in `error`, for anything else or a side outside kMinSide...kMaxSide.
    static std::optional<CGSize> parseScreenSize(std::string_view text, std::string* error);
};

} // namespace vantri
