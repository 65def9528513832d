// The small panel of the desktop's keys, drawn by the window over the phone's screen (not by the
// app): shown at the first start until the first key or click, and toggled with H or F1.
#pragma once

#include "platform/ui/UIImage.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantri {

class DesktopHelpPanel {
public:
    // Key, then what it does, in the order shown.
    static const std::vector<std::pair<std::string, std::string>>& entries();
    // The panel at `scale` pixels a point: a rounded dark card, straight alpha. Absent only when
    // Cairo cannot draw.
    static std::shared_ptr<UIImage> paint(double scale);
    // Its size in points.
    static constexpr double kWidth = 330.0;
    static double height();
};

} // namespace vantri
