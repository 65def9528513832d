// A touch as the window delivers it: which finger, what it did, where (window coordinates)
// and when (seconds on the main queue's clock).
#pragma once

#include "platform/foundation/CGGeometry.h"

namespace vantri {

enum class UITouchPhase { began, moved, ended, cancelled };

struct UITouch {
    int identifier = 0;
    UITouchPhase phase = UITouchPhase::began;
    CGPoint locationInWindow;
    double timestamp = 0.0;
};

class UIEvent {
public:
    explicit UIEvent(UITouch touch) : touch_(touch) {}
    const UITouch& touch() const { return touch_; }
    double timestamp() const { return touch_.timestamp; }

private:
    UITouch touch_;
};

} // namespace vantri
