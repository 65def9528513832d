// The display the app runs on: its size in points and how many pixels make a point. A phone of
// 375 x 812 points at scale 2 unless the backend says otherwise.
#pragma once

#include "platform/foundation/CGGeometry.h"

namespace vantri {

class UIScreen {
public:
    static UIScreen& mainScreen();

    CGRect bounds() const { return bounds_; }
    // Sizes that are not finite and positive are ignored.
    void setBoundsSize(const CGSize& size);
    double scale() const { return scale_; }
    // Also the scale named images are drawn at. Values that are not finite and positive are
    // ignored.
    void setScale(double scale);

    static constexpr CGSize kDefaultSize{375.0, 812.0};
    static constexpr double kDefaultScale = 2.0;

private:
    UIScreen() = default;
    CGRect bounds_{{0.0, 0.0}, kDefaultSize};
    double scale_ = kDefaultScale;
};

} // namespace vantri
