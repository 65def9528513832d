// How the desktop's keys and mouse steer the simulated phone: W/A/S/D or the arrow keys walk
// (forwards, left, back, right, level with the floor whatever the pitch), Q and E go down and
// up, Shift goes slowly for fine aiming, and dragging with the right mouse button (or moving
// the mouse while Space is held) turns the phone. Walking stays well below the speed at which
// the tracker reports excessive motion, so a steady walk keeps tracking normal.
#pragma once

#include "platform/scenegraph/SCNVector.h"

#include <optional>

namespace vantri {

class DesktopCameraControls {
public:
    static constexpr float kWalkSpeed = 0.5f;     // metres a second
    static constexpr float kClimbSpeed = 0.35f;   // metres a second
    static constexpr float kSlowFactor = 0.2f;    // with Shift held
    static constexpr float kLookPerUnit = 0.004f; // radians a window unit of mouse motion

    enum class Key { forward, back, left, right, down, up, slow, look };
    // The key an SDL key code steers with; absent for the others.
    static std::optional<Key> keyFor(int sdlKeycode);

    void setKey(Key key, bool held);
    bool isHeld(Key key) const;
    // Lets go of everything (the window lost the keyboard: its key-up events never come).
    void releaseAll();
    // Turning follows the mouse while the right button or the look key is held.
    void setLookButton(bool held) { lookButton_ = held; }
    bool isLooking() const { return lookButton_ || isHeld(Key::look); }

    // The move for `seconds` of holding the current keys, in the camera's own heading (x right,
    // y up, z backwards), as SimLiveCamera::moveBy takes it. Opposite keys cancel; walking
    // diagonally is no faster than straight.
    SCNVector3 moveFor(double seconds) const;
    // The turn (heading, pitch) for a mouse motion of (dx, dy) window units: right turns right,
    // down tilts down; nothing unless looking.
    struct Turn {
        float heading = 0.0f;
        float pitch = 0.0f;
    };
    Turn turnFor(double dx, double dy) const;

private:
    static constexpr int kKeys = 8;
    bool held_[kKeys] = {};
    bool lookButton_ = false;
};

} // namespace vantri
