// The keys and mouse that steer the simulated phone on the desktop.
#include "backends/desktop/DesktopCameraControls.h"

#include "backends/sim/SimWorld.h"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

namespace vantri {
namespace {

using Key = DesktopCameraControls::Key;

TEST(DesktopCameraControls, KeysMapToTheirMoves) {
    struct Case {
        int keycode;
        std::optional<Key> key;
    };
    const Case cases[] = {
        {SDLK_w, Key::forward},  {SDLK_UP, Key::forward},  {SDLK_s, Key::back},
        {SDLK_DOWN, Key::back},  {SDLK_a, Key::left},      {SDLK_LEFT, Key::left},
        {SDLK_d, Key::right},    {SDLK_RIGHT, Key::right}, {SDLK_q, Key::down},
        {SDLK_e, Key::up},       {SDLK_LSHIFT, Key::slow}, {SDLK_RSHIFT, Key::slow},
        {SDLK_SPACE, Key::look}, {SDLK_h, std::nullopt},   {SDLK_x, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopCameraControls::keyFor(c.keycode), c.key) << c.keycode;
    }
}

TEST(DesktopCameraControls, HeldKeysWalkInTheCamerasHeadingAtASteadySpeed) {
    struct Case {
        const char* what;
        std::vector<Key> held;
        SCNVector3 perSecond;
    };
    const float w = DesktopCameraControls::kWalkSpeed;
    const float c = DesktopCameraControls::kClimbSpeed;
    const float s = DesktopCameraControls::kSlowFactor;
    const float d = w / std::sqrt(2.0f);
    const Case cases[] = {
        {"nothing", {}, {0, 0, 0}},
        {"forwards is -z", {Key::forward}, {0, 0, -w}},
        {"back", {Key::back}, {0, 0, w}},
        {"left", {Key::left}, {-w, 0, 0}},
        {"right", {Key::right}, {w, 0, 0}},
        {"opposites cancel", {Key::forward, Key::back}, {0, 0, 0}},
        {"diagonal is no faster", {Key::forward, Key::right}, {d, 0, -d}},
        {"up", {Key::up}, {0, c, 0}},
        {"down", {Key::down}, {0, -c, 0}},
        {"slowly", {Key::forward, Key::slow}, {0, 0, -w * s}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DesktopCameraControls controls;
        for (Key key : k.held) {
            controls.setKey(key, true);
        }
        const SCNVector3 move = controls.moveFor(0.5);
        EXPECT_NEAR(move.x, k.perSecond.x * 0.5f, 1e-6f);
        EXPECT_NEAR(move.y, k.perSecond.y * 0.5f, 1e-6f);
        EXPECT_NEAR(move.z, k.perSecond.z * 0.5f, 1e-6f);
        controls.releaseAll();
        EXPECT_EQ(controls.moveFor(0.5), (SCNVector3{0, 0, 0}));
    }
    DesktopCameraControls controls;
    controls.setKey(Key::forward, true);
    EXPECT_EQ(controls.moveFor(-1.0), (SCNVector3{0, 0, 0}));
    EXPECT_EQ(controls.moveFor(NAN), (SCNVector3{0, 0, 0}));
}

// A steady walk, even diagonally and climbing, must stay clear of the tracker's excessive
// motion, or walking up to the table would lose tracking.
TEST(DesktopCameraControls, WalkingStaysWellBelowExcessiveMotion) {
    DesktopCameraControls controls;
    for (Key key : {Key::forward, Key::right, Key::up}) {
        controls.setKey(key, true);
    }
    EXPECT_LT(controls.moveFor(1.0).length(), 0.5f * SimTrackingParameters{}.excessiveMotionSpeed);
}

TEST(DesktopCameraControls, TheMouseTurnsOnlyWhileLooking) {
    DesktopCameraControls controls;
    EXPECT_EQ(controls.turnFor(100, 0).heading, 0.0f);
    controls.setLookButton(true);
    const auto right = controls.turnFor(100, 0);
    EXPECT_LT(right.heading, 0.0f) << "heading grows to the left";
    EXPECT_NEAR(right.heading, -100 * DesktopCameraControls::kLookPerUnit, 1e-6f);
    EXPECT_EQ(right.pitch, 0.0f);
    EXPECT_LT(controls.turnFor(0, 50).pitch, 0.0f) << "the mouse down tilts down";
    controls.setKey(Key::slow, true);
    EXPECT_NEAR(controls.turnFor(100, 0).heading,
                right.heading * DesktopCameraControls::kSlowFactor, 1e-6f);
    controls.setLookButton(false);
    EXPECT_EQ(controls.turnFor(100, 0).heading, 0.0f);
    controls.setKey(Key::look, true); // Space held instead of the right button
    EXPECT_NE(controls.turnFor(100, 0).heading, 0.0f);
    EXPECT_EQ(controls.turnFor(NAN, 0).heading, 0.0f);
}

} // namespace
} // namespace vantri
