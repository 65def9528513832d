// The measuring screen in the real application, launched headless over the simulated living
// room: taps go through the window's hit testing, the frames through the one frame loop.
#include "screen/VantriViewController.h"

#include "platform/foundation/NSBundle.h"
#include "platform/services/DeviceEventLog.h"
#include "shell/EventLogReporter.h"
#include "tests/screen/ScreenAppRig.h"
#include "tests/support/UITestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantri {
namespace {

using testing::approach;
using testing::kStartPosition;
using testing::kTableMiddle;
using testing::lookingAt;
using testing::ScreenApp;

// How often an event reached the first reporter in this process.
[[maybe_unused]] int eventCount(std::string_view name) {
    const auto events = EventLogReporter::shared().sessionEvents();
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const UsageEvent& e) { return e.name == name; }));
}

std::string localized(std::string_view key) {
    return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

// The tracker has settled and the start-up message has gone by then.
constexpr double kSettled = 1.5;

TEST(VantriViewControllerTest, LaysOutItsViewsOnAPhoneScreen) {
    ScreenApp app;
    app.at(kSettled, [&] {
        auto& s = app.screen();
        const auto& root = s.view();
        EXPECT_EQ(root->bounds(), CGRectMake(0, 0, 375, 812));
        EXPECT_EQ(s.sceneView()->frame(), CGRectMake(0, 0, 375, 812));
        EXPECT_EQ(s.resultLabelBg()->frame(), CGRectMake(30, 40, 315, 70));
        EXPECT_EQ(s.resultLabel()->frame(), CGRectMake(40, 40, 295, 70));
        EXPECT_EQ(s.indicator()->frame(), CGRectMake(157.5, 376, 60, 60));
        EXPECT_EQ(s.placeButton()->frame(), CGRectMake(147.5, 702, 80, 80));
        EXPECT_EQ(s.cancelButton()->frame(), CGRectMake(40, 712, 60, 60));
        EXPECT_EQ(s.menuButtonSet()->frame(), CGRectMake(275, 712, 60, 60));
        EXPECT_EQ(s.finishButton()->center(), s.placeButton()->center());
        EXPECT_EQ(s.finishButton()->frame().size, (CGSize{60, 60}));
        const auto& views = root->subviews();
        const auto index = [&](const std::shared_ptr<UIView>& v) {
            return std::find(views.begin(), views.end(), v) - views.begin();
        };
        EXPECT_LT(index(s.finishButton()), index(s.placeButton())) << "hidden behind it";
        EXPECT_EQ(views.front(), s.sceneView());
        // A finger on the place button's centre reaches the place button, not the one behind.
        EXPECT_EQ(root->window()->hitTest(s.placeButton()->center(), nullptr), s.placeButton());
        EXPECT_TRUE(s.prefersStatusBarHidden());
        EXPECT_EQ(s.resultLabel()->text(), localized("StartLength"));
        EXPECT_EQ(s.mode(), MeasurementMode::length);
        EXPECT_EQ(s.measureUnit(), Unit::centimeter);
        EXPECT_NE(s.placeSoundID(), 0u);
        EXPECT_TRUE(UIApplication::sharedApplication().isIdleTimerDisabled());
        EXPECT_EQ(s.sceneView()->debugOptions(), ARSCNDebugOptionShowFeaturePoints);
        EXPECT_TRUE(s.sceneView()->session()->isRunning());
    });
    EXPECT_EQ(app.run(2.0), 0);
}

} // namespace
} // namespace vantri
