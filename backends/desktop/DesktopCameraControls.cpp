#include "backends/desktop/DesktopCameraControls.h"

#include <SDL2/SDL_keycode.h>

#include <cmath>

namespace vantri {

std::optional<DesktopCameraControls::Key> DesktopCameraControls::keyFor(int sdlKeycode) {
    switch (sdlKeycode) {
    case SDLK_w:
    case SDLK_UP:
        return Key::forward;
    case SDLK_s:
    case SDLK_DOWN:
        return Key::back;
    case SDLK_a:
    case SDLK_LEFT:
        return Key::left;
    case SDLK_d:
    case SDLK_RIGHT:
        return Key::right;
    case SDLK_q:
        return Key::down;
    case SDLK_e:
        return Key::up;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return Key::slow;
    case SDLK_SPACE:
        return Key::look;
    default:
        return std::nullopt;
    }
}

void DesktopCameraControls::setKey(Key key, bool held) {
    held_[static_cast<int>(key)] = held;
}

bool DesktopCameraControls::isHeld(Key key) const {
    return held_[static_cast<int>(key)];
}

void DesktopCameraControls::releaseAll() {
    for (bool& held : held_) {
        held = false;
    }
    lookButton_ = false;
}

SCNVector3 DesktopCameraControls::moveFor(double seconds) const {
    if (!(seconds > 0.0) || !std::isfinite(seconds)) {
        return {};
    }
    const auto axis = [this](Key minus, Key plus) {
        return static_cast<float>(isHeld(plus)) - static_cast<float>(isHeld(minus));
    };
    float x = axis(Key::left, Key::right);
    float z = axis(Key::forward, Key::back);
    const float y = axis(Key::down, Key::up);
    const float along = std::hypot(x, z);
    if (along > 1.0f) {
        x /= along;
        z /= along;
    }
    const float slow = isHeld(Key::slow) ? kSlowFactor : 1.0f;
    const float walk = kWalkSpeed * slow * static_cast<float>(seconds);
    const float climb = kClimbSpeed * slow * static_cast<float>(seconds);
    return {x * walk, y * climb, z * walk};
}

DesktopCameraControls::Turn DesktopCameraControls::turnFor(double dx, double dy) const {
    if (!isLooking() || !std::isfinite(dx) || !std::isfinite(dy)) {
        return {};
    }
    const float rate = kLookPerUnit * (isHeld(Key::slow) ? kSlowFactor : 1.0f);
    // Heading grows turning left (counter-clockwise seen from above), pitch grows tilting up.
    return {-static_cast<float>(dx) * rate, -static_cast<float>(dy) * rate};
}

} // namespace vantri
