// The measuring screen in the real application, launched headless over the simulated living
// room: taps go through the window's hit testing, the frames through the one frame loop.
#include "screen/VantriViewController.h"

#include "hittest/WorldPosition.h"
#include "platform/foundation/NSBundle.h"
#include "platform/services/DeviceEventLog.h"
#include "shell/AppManager.h"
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
int eventCount(std::string_view name) {
    // The reporter keeps events for the whole process, so callers take a count before their steps
    // and compare the difference afterwards.
    const auto events = EventLogReporter::shared().sessionEvents();
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const UsageEvent& e) { return e.name == name; }));
}

std::string localized(std::string_view key) {
    return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

// The surface point under the scene view's centre, or nothing when worldPosition finds no surface
// there.
std::optional<SCNVector3> worldPositionAtCentre(VantriViewController& s) {
    return worldPosition(*s.sceneView(), s.sceneView()->bounds().center()).position;
}

// The tracker has settled and the start-up message has gone by then.
constexpr double kSettled = 1.5;

// The rig sets the screen to 375 by 812 points, and every expected frame below is derived from
// those bounds.
TEST(VantriViewControllerTest, LaysOutItsViewsOnAPhoneScreen) {
    ScreenApp app;
    app.at(kSettled, [&] {
        auto& s = app.screen();
        const auto& root = s.view();
        EXPECT_EQ(root->bounds(), CGRectMake(0, 0, 375, 812));
        EXPECT_EQ(s.sceneView()->frame(), CGRectMake(0, 0, 375, 812));
        // The label sits 10 points inside its 315-wide background on each side: x = 30 + 10 = 40
        // and width = 315 − 20 = 295.
        EXPECT_EQ(s.resultLabelBg()->frame(), CGRectMake(30, 40, 315, 70));
        EXPECT_EQ(s.resultLabel()->frame(), CGRectMake(40, 40, 295, 70));
        // Centred on the screen: (375 − 60) / 2 = 157.5 and (812 − 60) / 2 = 376.
        EXPECT_EQ(s.indicator()->frame(), CGRectMake(157.5, 376, 60, 60));
        // Centred horizontally at (375 − 80) / 2 = 147.5, with its bottom 30 points above the
        // screen's: 812 − 30 − 80 = 702.
        EXPECT_EQ(s.placeButton()->frame(), CGRectMake(147.5, 702, 80, 80));
        // The cancel and menu buttons share the place button's vertical centre: 712 + 30 = 702 +
        // 40 = 742.
        EXPECT_EQ(s.cancelButton()->frame(), CGRectMake(40, 712, 60, 60));
        // The mirror of the cancel button: 375 − 40 − 60 = 275.
        EXPECT_EQ(s.menuButtonSet()->frame(), CGRectMake(275, 712, 60, 60));
        EXPECT_EQ(s.finishButton()->center(), s.placeButton()->center());
        EXPECT_EQ(s.finishButton()->frame().size, (CGSize{60, 60}));
        const auto& views = root->subviews();
        // A view's position among the root's subviews; a later index is drawn over an earlier one.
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
        // The focus square has faded in over the table.
        EXPECT_EQ(s.focusSquare()->opacity(), 1.0);
        EXPECT_EQ(s.focusSquare()->parentNode(), s.sceneView()->scene()->rootNode());
        // The square rests on the table top, within 1 cm of its height.
        EXPECT_NEAR(s.focusSquare()->position().y, kTableMiddle.y, 0.01);
    });
    EXPECT_EQ(app.run(2.0), 0);
}

// A point on the table top, metres from its middle along x and z.
SCNVector3 onTable(float x, float z) {
    return kTableMiddle + SCNVector3{x, 0.0f, z};
}

std::size_t deviceEvents(DeviceEventKind kind) {
    return DeviceEventLog::shared().count(kind);
}

TEST(VantriViewControllerTest, AFirstTapWithNoSurfaceUnderTheCentreAddsNothingButStillAnswers) {
    // Across the room at a far wall, level: the wall is out of the feature points' reach and
    // no plane lies under the centre, while the floor in view keeps tracking normal.
    ScreenApp app(lookingAt({2.2f, 1.3f, 1.7f}, {-2.5f, 1.3f, -1.5f}));
    // Taken at the moment of the tap, so only the tap's own effects count in the later checks.
    std::size_t nodes = 0, haptics = 0, sounds = 0;
    app.at(kSettled, [&] {
        auto& s = app.screen();
        // An ASSERT inside a step returns only from that step; the later steps still run.
        ASSERT_EQ(s.lastState().state, ARTrackingState::normal) << "the wall's edges track";
        ASSERT_FALSE(worldPositionAtCentre(s)) << "something under the centre after all";
        nodes = app.measurementNodeCount();
        haptics = deviceEvents(DeviceEventKind::hapticImpact);
        sounds = deviceEvents(DeviceEventKind::soundPlayed);
        app.tap("place");
    });
    app.at(kSettled + 0.15, [&] {
        auto& s = app.screen();
        EXPECT_EQ(s.line(), nullptr);
        EXPECT_TRUE(s.lines().empty());
        EXPECT_EQ(app.measurementNodeCount(), nodes);
        EXPECT_FALSE(s.measureValue());
        // One haptic and one sound, even though nothing was placed.
        EXPECT_EQ(deviceEvents(DeviceEventKind::hapticImpact), haptics + 1);
        EXPECT_EQ(deviceEvents(DeviceEventKind::soundPlayed), sounds + 1);
        // The bounce: grown to 1.2 at once in the model, back to identity by the end.
        EXPECT_EQ(s.placeButton()->transform(), CGAffineTransformMakeScale(1.2, 1.2));
    });
    // 0.8 s after the tap the bounce has ended.
    app.at(kSettled + 0.8, [&] {
        EXPECT_TRUE(app.screen().placeButton()->transform().isIdentity());
        // The same tap over the table starts a length: one green marker, at once.
        app.glide(lookingAt(kStartPosition, kTableMiddle), 4.0);
    });
    // The 4 s glide that started at 2.3 s ends at 6.3 s, so this tap at 6.5 s is made over the
    // table.
    app.at(kSettled + 5.0, [&] { app.tap("place"); });
    app.at(kSettled + 5.15, [&] {
        auto& s = app.screen();
        ASSERT_NE(s.line(), nullptr);
        // The first marker hangs directly under the scene's root.
        EXPECT_EQ(s.line()->startNode()->parentNode(), s.sceneView()->scene()->rootNode());
        EXPECT_GT(app.measurementNodeCount(), nodes);
    });
    EXPECT_EQ(app.run(kSettled + 5.5), 0);
}

TEST(VantriViewControllerTest, ThePlaceButtonIsGatedWithinFiveCentimetresOfTheSurface) {
    ScreenApp app;
    // A second table point, 10 cm along x from the middle.
    const SCNVector3 aside = onTable(0.1f, 0.0f);
    std::optional<MeasurementUnit> frozen;
    std::vector<SCNVector3> frozenEnds;
    app.at(kSettled, [&] {
        ASSERT_FALSE(app.screen().planes().empty()) << "the table should be detected by now";
        // The glide ends at 4.0 s, so the camera rests 4 cm from the middle by the check at 4.3 s.
        app.glide(approach(kStartPosition, kTableMiddle, 0.04f), 2.5);
    });
    app.at(kSettled + 2.8, [&] {
        auto& s = app.screen();
        EXPECT_FALSE(s.placeEnabled()) << "4 cm away, nothing in progress";
        EXPECT_EQ(s.indicator()->image(), UIImage::imageNamed("img_indicator_disable"));
        // 6 cm from the table, arriving at 5.1 s, just ahead of the check at 5.1 s.
        app.glide(approach(kStartPosition, kTableMiddle, 0.06f), 0.5);
    });
    app.at(kSettled + 3.6, [&] {
        auto& s = app.screen();
        EXPECT_TRUE(s.placeEnabled()) << "6 cm away";
        EXPECT_EQ(s.indicator()->image(), UIImage::imageNamed("img_indicator_enable"));
        // Back to 30 cm by 6.1 s; the place tap follows at 6.3 s.
        app.glide(approach(kStartPosition, kTableMiddle, 0.3f), 1.0);
    });
    app.at(kSettled + 4.8, [&] { app.tap("place"); });
    app.at(kSettled + 5.0, [&] {
        ASSERT_NE(app.screen().line(), nullptr);
        // Towards another point of the table, ending 4 cm from it.
        app.glide(approach(kStartPosition, aside, 0.04f), 1.5);
    });
    app.at(kSettled + 6.8, [&] {
        auto& s = app.screen();
        ASSERT_TRUE(s.measureValue());
        frozen = s.measureValue();
        // Both samples follow the end of the glide. If the value and the ends match half a second
        // apart, the length no longer follows the centre.
        frozenEnds = s.line()->recentFocusSquarePositions();
    });
    app.at(kSettled + 7.3, [&] {
        auto& s = app.screen();
        EXPECT_EQ(s.measureValue(), frozen) << "a length in progress is not stretched";
        EXPECT_EQ(s.line()->recentFocusSquarePositions(), frozenEnds);
        EXPECT_GT(frozen->rawValue, 0.05f) << "it did follow the centre on the way";
        EXPECT_TRUE(s.placeEnabled()) << "the gate leaves a length in progress alone";
        EXPECT_EQ(s.indicator()->image(), UIImage::imageNamed("img_indicator_enable"));
    });
    EXPECT_EQ(app.run(kSettled + 7.5), 0);
}

// From the start position, the centre of the screen on `target`.
SimPose aimAt(const SCNVector3& target) {
    // From kStartPosition, the rotation that puts the screen's centre on `target`.
    return lookingAt(kStartPosition, target);
}

// The menu opens with "more", and the switch in it is tapped once the buttons have fanned out.
void switchMode(ScreenApp& app, double at) {
    // The measurement switch is tapped 0.4 s after "more", once the menu's buttons have fanned
    // out.
    app.at(at, [&app] { app.tap("more"); });
    app.at(at + 0.4, [&app] { app.tap("measurement"); });
}

TEST(VantriViewControllerTest, TheFinishButtonRisesAfterTheSecondCornerAndAModeSwitchLowersIt) {
    ScreenApp app;
    // Baselines for the two switch events, compared as differences afterwards.
    const int areaSwitches = eventCount("AreaMeasure");
    const int lengthSwitches = eventCount("RulerMeasure");
    // The place button's centre, where the hidden finish button also sits.
    CGPoint base;
    std::optional<double> raisedAt;
    // The menu is opened at 1.5 s and the mode switched at 1.9 s; the check runs at 2.2 s.
    switchMode(app, kSettled);
    app.at(kSettled + 0.7, [&] {
        auto& s = app.screen();
        EXPECT_EQ(s.mode(), MeasurementMode::area);
        EXPECT_FALSE(s.menuButtonSet()->isOn()) << "the switch closes the menu";
        EXPECT_EQ(s.menuButton().more->imageForState(UIControlStateNormal),
                  UIImage::imageNamed("more_off"));
        EXPECT_EQ(s.menuButton().measurement->imageForState(UIControlStateNormal),
                  UIImage::imageNamed("menu_length"));
        EXPECT_EQ(s.placeButton()->imageForState(UIControlStateDisabled),
                  UIImage::imageNamed("place_area"));
        EXPECT_EQ(s.resultLabel()->text(), localized("StartArea"));
        EXPECT_EQ(eventCount("AreaMeasure"), areaSwitches + 1);
        base = s.placeButton()->center();
        app.tap("place");
    });
    app.at(kSettled + 0.9, [&] {
        ASSERT_NE(app.screen().lineSet(), nullptr);
        app.glide(aimAt(onTable(0.3f, 0.0f)), 1.0);
    });
    // The glide ends at 3.4 s, so the second corner is placed at 3.6 s over the new point.
    app.at(kSettled + 2.1, [&] {
        EXPECT_FALSE(app.screen().finishButtonState()) << "one corner: still hidden";
        EXPECT_EQ(app.screen().finishButton()->center(), base);
        app.tap("place");
    });
    // The watcher records the first frame after kSettled in which the finish button is up. It then
    // samples the button's presentation across its 0.3 s rise.
    app.everyFrame([&] {
        if (!raisedAt && app.now() > kSettled && app.screen().finishButtonState()) {
            raisedAt = app.now();
            EXPECT_EQ(app.screen().lineSet()->lines().size(), 2u);
            EXPECT_EQ(app.screen().finishButton()->center(), (CGPoint{base.x, base.y - 100}));
            // The ManualClock starts at 1000 s, so this time is the clock's own and not app.now();
            // presentation is asked in clock time.
            const double t = app.clock()->now();
            const auto& finish = *app.screen().finishButton();
            EXPECT_EQ(finish.presentation(t).center, base) << "it starts from behind";
            EXPECT_GT(finish.presentation(t + 0.15).center.y, base.y - 100);
            EXPECT_LT(finish.presentation(t + 0.15).center.y, base.y);
            EXPECT_EQ(finish.presentation(t + 0.3).center, (CGPoint{base.x, base.y - 100}));
        }
    });
    app.at(kSettled + 2.5, [&] {
        ASSERT_TRUE(raisedAt);
        // Below 3.8 s, that is within 0.2 s of the tap at 3.6 s.
        EXPECT_LT(*raisedAt, kSettled + 2.3) << "raised by the first frame after the corner";
    });
    // A second switch, at 4.1 s and 4.5 s, is checked at 4.7 s.
    switchMode(app, kSettled + 2.6);
    app.at(kSettled + 3.2, [&] {
        auto& s = app.screen();
        EXPECT_EQ(s.mode(), MeasurementMode::length);
        EXPECT_FALSE(s.finishButtonState());
        EXPECT_EQ(s.finishButton()->center(), base);
        EXPECT_EQ(s.lineSet(), nullptr);
        EXPECT_TRUE(s.lineSets().empty()) << "the area in progress is dropped, not kept";
        EXPECT_EQ(eventCount("RulerMeasure"), lengthSwitches + 1);
        EXPECT_EQ(s.resultLabel()->text(), localized("StartLength"));
    });
    EXPECT_EQ(app.run(kSettled + 3.3), 0);
}

TEST(VantriViewControllerTest, ADeleteLeavesNoNodeOfAnyMeasurementInTheScene) {
    ScreenApp app;
    // The count under "leanLine" is taken first; the delete must add exactly one.
    const int deletes = eventCount("leanLine");
    std::size_t before = 0;
    app.at(kSettled, [&] {
        // The node count with nothing measured, which the delete must bring back.
        before = app.measurementNodeCount();
        app.tap("place");
    });
    // A finished length.
    app.at(kSettled + 0.2, [&] { app.glide(aimAt(onTable(0.3f, 0.1f)), 0.8); });
    app.at(kSettled + 1.2, [&] { app.tap("place"); });
    // A finished area of three corners.
    switchMode(app, kSettled + 1.4);
    app.at(kSettled + 2.0, [&] { app.tap("place"); });
    app.at(kSettled + 2.2, [&] { app.glide(aimAt(onTable(-0.3f, 0.0f)), 0.8); });
    app.at(kSettled + 3.2, [&] { app.tap("place"); });
    app.at(kSettled + 3.4, [&] { app.glide(aimAt(onTable(-0.3f, -0.3f)), 0.8); });
    // Three corners are placed by now, which is enough for the finish button to be up.
    app.at(kSettled + 4.4, [&] {
        ASSERT_TRUE(app.screen().finishButtonState());
        app.tap("finish");
    });
    // An area in progress with two edges, and its closing edge and label.
    app.at(kSettled + 4.6, [&] {
        auto& s = app.screen();
        ASSERT_EQ(s.lineSets().size(), 1u);
        // After the finish, one area and one length exist, and a new area is started at the
        // table's middle.
        ASSERT_EQ(s.lines().size(), 1u);
        app.tap("place");
    });
    app.at(kSettled + 4.8, [&] { app.glide(aimAt(onTable(0.2f, -0.2f)), 0.8); });
    app.at(kSettled + 5.8, [&] { app.tap("place"); });
    // The aim moves on from the second corner, so the area in progress has a closing edge to draw.
    app.at(kSettled + 6.0, [&] { app.glide(aimAt(onTable(0.3f, 0.0f)), 0.5); });
    app.at(kSettled + 6.7, [&] {
        auto& s = app.screen();
        ASSERT_NE(s.lineSet(), nullptr);
        ASSERT_EQ(s.lineSet()->lines().size(), 2u);
        ASSERT_NE(s.lineSet()->closeNode(), nullptr);
        EXPECT_EQ(s.cancelButton()->imageForState(UIControlStateNormal),
                  UIImage::imageNamed("cancel_back"));
        // Well over the baseline: the length, the finished area and the area in progress all hang
        // in the scene.
        EXPECT_GT(app.measurementNodeCount(), before + 10);
        app.tap("cancel");
    });
    app.at(kSettled + 6.9, [&] {
        auto& s = app.screen();
        // Back to the count from before anything was measured, so every node of all three
        // measurements has left the scene.
        EXPECT_EQ(app.measurementNodeCount(), before);
        EXPECT_EQ(s.line(), nullptr);
        EXPECT_EQ(s.lineSet(), nullptr);
        EXPECT_TRUE(s.lines().empty());
        EXPECT_TRUE(s.lineSets().empty());
        EXPECT_FALSE(s.measureValue());
        EXPECT_EQ(s.resultLabel()->text(), localized("StartArea"));
        EXPECT_EQ(s.mode(), MeasurementMode::area) << "a delete keeps the mode";
        EXPECT_EQ(s.cancelButton()->imageForState(UIControlStateNormal),
                  UIImage::imageNamed("cancel_and_delete"));
        EXPECT_EQ(eventCount("leanLine"), deletes + 1);
    });
    // The finish button, raised when the delete came, is lowered by the next frame.
    app.at(kSettled + 7.1, [&] { EXPECT_FALSE(app.screen().finishButtonState()); });
    EXPECT_EQ(app.run(kSettled + 7.2), 0);
}

TEST(VantriViewControllerTest, FourTapsOnTheResultLabelCycleBackToTheStartingUnit) {
    ScreenApp app;
    // On an installation that has had its unit tip, which would take the first tap.
    AppManager::shared().markUnitHintShown();
    // Five changes are expected: the tap with nothing measured, and the four taps after the
    // length.
    const int changes = eventCount("ChangeUnit");
    std::vector<std::string> texts;
    std::vector<Unit> units;
    // Appends the label's text and the unit together, so that `texts` and `units` line up index by
    // index.
    const auto record = [&] {
        texts.push_back(app.screen().resultLabel()->text());
        units.push_back(app.screen().measureUnit());
    };
    // With nothing measured the label keeps the prompt.
    app.at(kSettled, [&] { app.tap("result"); });
    // A tap with nothing measured still moves the unit from centimetre to metre, while the label
    // keeps its prompt.
    app.at(kSettled + 0.2, [&] {
        EXPECT_EQ(app.screen().resultLabel()->text(), localized("StartLength"));
        EXPECT_EQ(app.screen().measureUnit(), Unit::meter);
        app.tap("cancel"); // back to the stored default
    });
    app.at(kSettled + 0.4, [&] {
        EXPECT_EQ(app.screen().measureUnit(), Unit::centimeter);
        app.tap("place");
    });
    // A length of about 40 cm along x, finished by the tap at 3.1 s.
    app.at(kSettled + 0.6, [&] { app.glide(aimAt(onTable(0.4f, 0.0f)), 0.8); });
    app.at(kSettled + 1.6, [&] { app.tap("place"); });
    app.at(kSettled + 1.8, [&] {
        ASSERT_EQ(app.screen().lines().size(), 1u);
        record();
    });
    // Four taps, 0.3 s apart, each recorded 0.2 s later. The last record runs at 4.6 s, before the
    // run ends at 4.8 s.
    for (int i = 0; i < 4; ++i) {
        app.at(kSettled + 2.0 + 0.3 * i, [&] { app.tap("result"); });
        app.at(kSettled + 2.2 + 0.3 * i, record);
    }
    EXPECT_EQ(app.run(kSettled + 3.3), 0);
    ASSERT_EQ(texts.size(), 5u);
    // The cycle runs centimetre, metre, inch, foot and then back to centimetre.
    EXPECT_EQ(units, (std::vector<Unit>{Unit::centimeter, Unit::meter, Unit::inch, Unit::foot,
                                        Unit::centimeter}));
    const std::vector<std::string> suffixes{"cm", "m", "in", "ft", "cm"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(texts[i].ends_with(suffixes[i])) << texts[i];
    }
    EXPECT_EQ(texts[4], texts[0]);
    EXPECT_EQ(eventCount("ChangeUnit"), changes + 5);
}

// The tracking state as the session reports it, and what the screen then shows.
struct TrackingCase {
    // The state and reason handed to the screen as the session's report.
    ARTrackingState state;
    ARTrackingStateReason reason;
    // Whether a session failure's message is put up before the state changes.
    bool messageUpBefore;
    std::optional<std::string> titleKey; // absent: no message afterwards
    std::optional<std::string> messageKey;
};

TEST(VantriViewControllerTest, EachTrackingStateShowsItsMessage) {
    using S = ARTrackingState;
    using R = ARTrackingStateReason;
    // Without a message up, notAvailable shows nothing; with one up, it replaces it with
    // "ARNotAvailable". Of the limited reasons shown, only none shows nothing.
    const std::vector<TrackingCase> cases{
        {S::normal, R::none, true, std::nullopt, std::nullopt},
        {S::notAvailable, R::none, false, std::nullopt, std::nullopt},
        {S::notAvailable, R::none, true, "ARNotAvailable", std::nullopt},
        {S::limited, R::initializing, false, "ARInitializing", "ARInitializing"},
        {S::limited, R::excessiveMotion, false, "ARExcessiveMotion", "ARExcessiveMotionMessage"},
        {S::limited, R::insufficientFeatures, false, "ARExcessiveMotion", "ARInitializingMessage"},
        {S::limited, R::relocalizing, false, "ARInitializing", "ARInitializing"},
        {S::limited, R::none, false, std::nullopt, std::nullopt},
    };
    // One launch for all cases, 0.6 s each. A set-up step comes first, the state change 0.1 s
    // later and the checks 0.1 s after that. A normal state then ends the case, so the next one
    // starts with nothing up.
    ScreenApp app;
    double t = kSettled;
    for (const auto& c : cases) {
        // `c` refers into `cases`, which lives until run has returned.
        app.at(t, [&app, &c] {
            auto& s = app.screen();
            ASSERT_FALSE(VantriViewController::currentMessage());
            if (c.messageUpBefore) {
                // A session failure's message, shown over the screen.
                s.sessionDidFailWithError(*s.sceneView()->session(),
                                          {"ARErrorDomain", 102, "World tracking failed"});
            }
        });
        app.at(t + 0.1, [&app, &c] {
            auto& s = app.screen();
            ASSERT_EQ(VantriViewController::currentMessage() != nullptr, c.messageUpBefore);
            // Keeps the current camera's transform when there is one, and changes only the state
            // and the reason.
            const ARCamera camera(s.currentCamera().value_or(ARCamera{}).transform(), c.state,
                                  c.reason);
            s.sessionCameraDidChangeTrackingState(*s.sceneView()->session(), camera);
        });
        app.at(t + 0.2, [&app, &c] {
            auto& s = app.screen();
            SCOPED_TRACE(std::string(toString(c.state)) + " " + std::string(toString(c.reason)));
            EXPECT_EQ(s.lastState(), (VantriViewController::TrackingStatus{c.state, c.reason}));
            const auto alert = VantriViewController::currentMessage();
            EXPECT_EQ(VantriViewController::currentMessageTitleKey(), c.titleKey);
            if (c.titleKey) {
                ASSERT_TRUE(alert);
                EXPECT_EQ(alert->title(), localized(*c.titleKey));
                EXPECT_EQ(alert->message(),
                          c.messageKey ? std::optional(localized(*c.messageKey)) : std::nullopt);
                // The alert is the top-most controller from the window's root, so it is the one on
                // screen.
                EXPECT_EQ(VantriViewController::topmostViewController(
                              app.screen().view()->window()->rootViewController()),
                          alert)
                    << "on screen";
            } else {
                EXPECT_FALSE(alert);
                EXPECT_FALSE(s.presentedViewController()) << "nothing over the screen";
            }
            // Back to normal for the next case: any message goes at once.
            const ARCamera normal(ARCamera{}.transform(), S::normal, R::none);
            s.sessionCameraDidChangeTrackingState(*s.sceneView()->session(), normal);
        });
        t += 0.6;
    }
    // 1.5 + 8 × 0.6 = 6.3 s, just after the last case's checks at 5.9 s.
    EXPECT_EQ(app.run(t), 0);
}

TEST(VantriViewControllerTest, ABlankWallGivesInsufficientFeaturesAndTrackingBackToNormalClearsIt) {
    ScreenApp app;
    std::shared_ptr<UIAlertController> shown;
    std::optional<double> shownAt;
    app.at(kSettled, [&] {
        // Close up to the plain white part of the back wall, where there is nothing to track.
        app.glide(lookingAt({-1.0f, 1.4f, -1.6f}, {-1.0f, 1.4f, -1.998f}), 3.0);
    });
    // Acts once, on the first frame after kSettled in which the reported reason is insufficient
    // features.
    app.everyFrame([&] {
        if (shownAt || app.now() < kSettled) {
            return;
        }
        auto& s = app.screen();
        if (s.lastState().reason == ARTrackingStateReason::insufficientFeatures) {
            shownAt = app.now();
            shown = VantriViewController::currentMessage();
            ASSERT_TRUE(shown);
            // Insufficient features is shown under the excessive-motion title with the
            // initializing message, as in the table of tracking cases.
            EXPECT_EQ(VantriViewController::currentMessageTitleKey(), "ARExcessiveMotion");
            EXPECT_EQ(shown->title(), localized("ARExcessiveMotion"));
            EXPECT_EQ(shown->message(), localized("ARInitializingMessage"));
            EXPECT_EQ(s.presentedViewController(), shown);
            // Back to the table before the message's time is up.
            app.glide(lookingAt(kStartPosition, kTableMiddle), 1.2);
        }
    });
    // By 4.7 s the message must have been seen.
    app.at(kSettled + 3.2, [&] {
        ASSERT_TRUE(shownAt) << "the wall never gave insufficient features";
        EXPECT_LT(*shownAt, kSettled + 3.2);
    });
    app.at(kSettled + 4.0, [&] {
        auto& s = app.screen();
        ASSERT_TRUE(shownAt);
        // Still inside the message's display time, yet the message is gone, because tracking is
        // back to normal.
        EXPECT_LT(app.now(), *shownAt + VantriViewController::kMessageDisplayTime);
        EXPECT_EQ(s.lastState().state, ARTrackingState::normal);
        EXPECT_FALSE(VantriViewController::currentMessage());
        EXPECT_FALSE(s.presentedViewController());
        EXPECT_EQ(shown->view()->window(), nullptr) << "faded out and gone";
    });
    EXPECT_EQ(app.run(kSettled + 4.1), 0);
}

TEST(VantriViewControllerTest, ASecondMessageWithinItsTimeReplacesTheFirst) {
    ScreenApp app;
    std::shared_ptr<UIAlertController> first;
    std::shared_ptr<UIAlertController> second;
    const double t0 = kSettled;
    app.at(t0, [&] {
        auto& s = app.screen();
        // Excessive motion puts up the first message.
        const ARCamera moving(ARCamera{}.transform(), ARTrackingState::limited,
                              ARTrackingStateReason::excessiveMotion);
        s.sessionCameraDidChangeTrackingState(*s.sceneView()->session(), moving);
    });
    app.at(t0 + 0.1, [&] {
        first = VantriViewController::currentMessage();
        ASSERT_TRUE(first);
        EXPECT_EQ(app.screen().presentedViewController(), first);
    });
    app.at(t0 + 1.0, [&] {
        // As a snapshot's result arrives: no presenter given, the top-most one is the alert.
        VantriViewController::showMessage("SaveSuccess", std::nullopt, nullptr, 3.0);
    });
    app.at(t0 + 1.05, [&] {
        second = VantriViewController::currentMessage();
        ASSERT_TRUE(second);
        ASSERT_NE(second, first);
        EXPECT_EQ(VantriViewController::currentMessageTitleKey(), "SaveSuccess");
        EXPECT_EQ(second->title(), localized("SaveSuccess"));
        EXPECT_EQ(app.screen().presentedViewController(), second);
        EXPECT_EQ(first->presentingViewController(), nullptr);
        EXPECT_EQ(first->view()->window(), nullptr) << "the first goes at once, unanimated";
    });
    app.at(t0 + 3.2, [&] {
        // The first message's time is up; the second keeps its own.
        EXPECT_EQ(VantriViewController::currentMessage(), second);
        EXPECT_EQ(app.screen().presentedViewController(), second);
    });
    app.at(t0 + 3.9, [&] { EXPECT_EQ(VantriViewController::currentMessage(), second); });
    // The 3 s the second message was given, from t0 + 1.0, end at t0 + 4.0.
    app.at(t0 + 4.1, [&] {
        EXPECT_FALSE(VantriViewController::currentMessage());
        EXPECT_FALSE(app.screen().presentedViewController());
    });
    // Past the fade-out: the app is not ended half way through an alert's dismissal.
    EXPECT_EQ(app.run(t0 + 4.6), 0);
}

TEST(VantriViewControllerTest, AMessageGoesOverWhatIsUpAndOneThatCannotBeShownIsNotKept) {
    ScreenApp app;
    // A plain controller of the app's own, presented over the screen at 1.6 s.
    const auto other = std::make_shared<UIViewController>();
    app.at(kSettled, [&] {
        // A presenter that is on no screen presents nothing, and nothing is kept for it.
        VantriViewController::showMessage("SaveFail", std::string("SaveNeedPermission"),
                                          std::make_shared<UIViewController>(), 3.0);
    });
    app.at(kSettled + 0.1, [&] {
        // The message for the off-screen presenter left no current message behind.
        EXPECT_FALSE(VantriViewController::currentMessage());
        // Something of the app's own over the screen: the tracking message goes over it.
        app.screen().presentViewController(other, false);
    });
    app.at(kSettled + 0.2, [&] {
        auto& s = app.screen();
        const ARCamera moving(ARCamera{}.transform(), ARTrackingState::limited,
                              ARTrackingStateReason::excessiveMotion);
        s.sessionCameraDidChangeTrackingState(*s.sceneView()->session(), moving);
    });
    app.at(kSettled + 0.3, [&] {
        const auto alert = VantriViewController::currentMessage();
        ASSERT_TRUE(alert);
        // The message is presented by the controller that is on top.
        EXPECT_EQ(other->presentedViewController(), alert);
        EXPECT_EQ(app.screen().presentedViewController(), other) << "left where it was";
    });
    EXPECT_EQ(app.run(kSettled + 0.4), 0);
}

TEST(VantriViewControllerTest,
     GoingAwayPausesTheSessionAndComingBackRunsItAfreshWithTheStoredUnit) {
    ScreenApp app;
    // Set before the run, as in the unit test above, so the result tap changes the unit.
    AppManager::shared().markUnitHintShown();
    const int shows = eventCount("MainScreenShow");
    std::shared_ptr<UIViewController> screen;
    app.at(kSettled, [&] { app.tap("place"); });
    app.at(kSettled + 0.2, [&] { app.glide(aimAt(onTable(0.3f, 0.0f)), 0.5); });
    app.at(kSettled + 0.9, [&] { app.tap("place"); });
    // With the length finished, a tap on the result switches the unit to metres.
    app.at(kSettled + 1.1, [&] { app.tap("result"); });
    app.at(kSettled + 1.3, [&] {
        auto& s = app.screen();
        ASSERT_EQ(s.lines().size(), 1u);
        ASSERT_EQ(s.measureUnit(), Unit::meter);
        // Held here, because the window keeps nothing of the screen once its root is replaced.
        screen = s.view()->window()->rootViewController();
        s.view()->window()->setRootViewController(std::make_shared<UIViewController>());
        EXPECT_FALSE(s.sceneView()->session()->isRunning()) << "paused when it goes";
    });
    app.at(kSettled + 1.5, [&] {
        const auto window = UIApplication::sharedApplication().keyWindow();
        window->setRootViewController(screen);
        auto& s = app.screen();
        EXPECT_TRUE(s.sceneView()->session()->isRunning());
        EXPECT_FALSE(s.sceneView()->session()->currentFrame()) << "tracking starts afresh";
        EXPECT_EQ(s.measureUnit(), Unit::centimeter) << "the unit goes back to the stored one";
        EXPECT_EQ(s.resultLabel()->text(), localized("StartLength"));
        EXPECT_EQ(s.lines().size(), 1u) << "measurements stay";
        // Two shows: one at the launch and one on the return.
        EXPECT_EQ(eventCount("MainScreenShow"), shows + 2);
    });
    EXPECT_EQ(app.run(kSettled + 1.6), 0);
}

TEST(VantriViewControllerTest, TheTableOfPlanesFollowsPlaneAnchorsOnlyThroughTheMainQueue) {
    ScreenApp app;
    // A node and three anchors with distinct identifiers, handed to the screen's renderer
    // callbacks directly.
    const auto node = std::make_shared<SCNNode>();
    const auto plane = std::make_shared<const ARPlaneAnchor>(900001, SCNMatrix4{}, SCNVector3{},
                                                             SCNVector3{0.5f, 0.0f, 0.5f});
    const auto notAPlane = std::make_shared<const ARAnchor>(900002, SCNMatrix4{});
    std::size_t before = 0;
    app.at(kSettled, [&] {
        auto& s = app.screen();
        auto& view = *s.sceneView();
        before = s.planes().size();
        ASSERT_GT(before, 0u) << "the room's planes are in the table";
        // Called from the test as the rendering side would call them; the table of planes changes
        // only once the main queue runs.
        s.rendererDidAddNode(view, node, plane);
        s.rendererDidAddNode(view, std::make_shared<SCNNode>(), notAPlane);
        s.rendererDidUpdateNode(view, std::make_shared<SCNNode>(),
                                std::make_shared<const ARPlaneAnchor>(
                                    900003, SCNMatrix4{}, SCNVector3{}, SCNVector3{1, 0, 1}));
        EXPECT_EQ(s.planes().size(), before) << "nothing changes on the rendering side";
    });
    // 0.05 s later, a frame has run the main queue.
    app.at(kSettled + 0.05, [&] {
        auto& s = app.screen();
        // Exactly one more entry: neither the non-plane anchor nor the update for an anchor never
        // added enters the table.
        EXPECT_EQ(s.planes().size(), before + 1) << "only the plane anchor enters";
        ASSERT_TRUE(s.planes().contains(plane));
        const auto shown = s.planes().at(plane);
        EXPECT_EQ(shown->parentNode(), node);
        EXPECT_FALSE(s.planes().contains(notAPlane));
        // Removed: out of the table and out of the scene in the same block.
        s.rendererDidRemoveNode(*s.sceneView(), node, plane);
        // Runs the queued block now, rather than waiting for a frame.
        MainQueue::main().runUntilIdle();
        EXPECT_FALSE(s.planes().contains(plane));
        EXPECT_EQ(shown->parentNode(), nullptr);
        EXPECT_EQ(s.planes().size(), before);
    });
    EXPECT_EQ(app.run(kSettled + 0.1), 0);
}

} // namespace
} // namespace vantri
