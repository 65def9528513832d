// The screen's tools in the real application, headless over the simulated living room: the menu
// toggle, the torch on every kind of camera, and the one-time unit tip. Saving is in
// VantriViewControllerSaveGLTest.cpp, as a snapshot needs the renderer.
#include "screen/VantriViewController.h"

#include "backends/sim/SimCapturedImage.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/services/AVCaptureDevice.h"
#include "platform/services/DeviceEventLog.h"
#include "shell/EventLogReporter.h"
#include "shell/UserDefaultsKeys.h"
#include "tests/screen/ScreenAppRig.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantri {
namespace {

using testing::kStartPosition;
using testing::kTableMiddle;
using testing::lookingAt;
using testing::ScreenApp;

constexpr double kSettled = 1.5;

int eventCount(std::string_view name) {
    const auto events = EventLogReporter::shared().sessionEvents();
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const UsageEvent& e) { return e.name == name; }));
}

std::size_t haptics() {
    return DeviceEventLog::shared().count(DeviceEventKind::hapticImpact);
}

std::shared_ptr<UIImage> normalImage(const std::shared_ptr<UIButton>& button) {
    return button->imageForState(UIControlStateNormal);
}

// How brightly the torch lit the picture of the session's current frame.
float torchInPicture(VantriViewController& s) {
    const auto frame = s.sceneView()->session()->currentFrame();
    const auto* picture =
        frame ? dynamic_cast<const SimCapturedImage*>(frame->capturedImage().get()) : nullptr;
    return picture ? picture->torchLevel() : -1.0f;
}

// Each test sets the camera it needs; the next one starts from a working one, dark.
class VantriViewControllerToolsTest : public ::testing::Test {
protected:
    void TearDown() override { AVCaptureDevice::setSimulation({}); }
};

TEST_F(VantriViewControllerToolsTest, TwoMoreTapsOpenAndCloseTheMenu) {
    ScreenApp app;
    const int opens = eventCount("SettingsOpen");
    const int closes = eventCount("SettingsClose");
    std::size_t before = 0;
    app.at(kSettled, [&] {
        EXPECT_FALSE(app.screen().menuButtonSet()->isOn());
        before = haptics();
        app.tap("more");
    });
    app.at(kSettled + 0.4, [&] {
        auto& s = app.screen();
        EXPECT_TRUE(s.menuButtonSet()->isOn());
        EXPECT_EQ(normalImage(s.menuButton().more), UIImage::imageNamed("more_on"));
        EXPECT_EQ(eventCount("SettingsOpen"), opens + 1);
        EXPECT_EQ(eventCount("SettingsClose"), closes);
        EXPECT_EQ(haptics(), before + 1);
        // Fanned out above the menu: the torch is no longer where the more button is.
        EXPECT_LT(VantriViewController::windowCenterOf(*s.menuButton().torch).y,
                  VantriViewController::windowCenterOf(*s.menuButton().more).y - 40);
        app.tap("more");
    });
    app.at(kSettled + 0.8, [&] {
        auto& s = app.screen();
        EXPECT_FALSE(s.menuButtonSet()->isOn());
        EXPECT_EQ(normalImage(s.menuButton().more), UIImage::imageNamed("more_off"));
        EXPECT_EQ(eventCount("SettingsOpen"), opens + 1);
        EXPECT_EQ(eventCount("SettingsClose"), closes + 1);
        EXPECT_EQ(haptics(), before + 2);
    });
    EXPECT_EQ(app.run(kSettled + 0.9), 0);
}

TEST_F(VantriViewControllerToolsTest, ATapLightsTheTorchInThePictureAndTheNextPutsItOut) {
    ScreenApp app;
    const auto device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    ASSERT_TRUE(device);
    const int torches = eventCount("Torch");
    app.at(kSettled, [&] {
        EXPECT_EQ(torchInPicture(app.screen()), 0.0f);
        app.tap("more");
    });
    app.at(kSettled + 0.4, [&] { app.tap("torch"); });
    app.at(kSettled + 0.6, [&] {
        auto& s = app.screen();
        EXPECT_TRUE(device->isTorchActive());
        EXPECT_EQ(device->torchMode(), AVCaptureTorchModeOn);
        EXPECT_EQ(device->torchLevel(), 1.0f);
        EXPECT_EQ(normalImage(s.menuButton().torch), UIImage::imageNamed("torch_on"));
        EXPECT_EQ(torchInPicture(s), 1.0f) << "the camera's picture is lit";
        EXPECT_EQ(eventCount("Torch"), torches + 1);
        EXPECT_FALSE(device->lockForConfiguration()) << "left unlocked for the next one";
        device->unlockForConfiguration();
        app.tap("torch");
    });
    app.at(kSettled + 0.8, [&] {
        auto& s = app.screen();
        EXPECT_FALSE(device->isTorchActive());
        EXPECT_EQ(device->torchMode(), AVCaptureTorchModeOff);
        EXPECT_EQ(normalImage(s.menuButton().torch), UIImage::imageNamed("torch_off"));
        EXPECT_EQ(torchInPicture(s), 0.0f);
        EXPECT_EQ(eventCount("Torch"), torches + 2);
        EXPECT_TRUE(s.menuButtonSet()->isOn()) << "the torch leaves the menu open";
    });
    EXPECT_EQ(app.run(kSettled + 0.9), 0);
}

// On a camera that cannot light its torch, a tap reports "Torch" and gives its haptic, and
// nothing else changes; a lock or torch error goes to the console only.
TEST_F(VantriViewControllerToolsTest, ACameraThatCannotLightItsTorchChangesNothing) {
    struct Case {
        const char* kind; // as VANTRI_CAPTURE_DEVICE names it
        const char* console;
    };
    const std::vector<Case> cases{
        {"none", ""},
        {"no-torch", ""},
        {"lock-fails", "The camera is in use by another application"},
        {"torch-fails", "The torch is not available right now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        AVCaptureDevice::setSimulation(*AVCaptureDeviceSimulation::parse(c.kind));
        ScreenApp app;
        const int torches = eventCount("Torch");
        std::size_t before = 0;
        std::string console;
        app.at(kSettled, [&] { app.tap("more"); });
        app.at(kSettled + 0.4, [&] {
            before = haptics();
            ::testing::internal::CaptureStderr();
            app.tap("torch");
        });
        app.at(kSettled + 0.6, [&] {
            console = ::testing::internal::GetCapturedStderr();
            auto& s = app.screen();
            EXPECT_EQ(eventCount("Torch"), torches + 1);
            EXPECT_EQ(haptics(), before + 1);
            EXPECT_EQ(normalImage(s.menuButton().torch), UIImage::imageNamed("torch_off"));
            EXPECT_EQ(torchInPicture(s), 0.0f);
            EXPECT_FALSE(VantriViewController::currentMessage()) << "the user sees no error";
            if (const auto device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo)) {
                EXPECT_FALSE(device->isTorchActive());
                if (std::string_view(c.kind) == "torch-fails") {
                    EXPECT_FALSE(device->lockForConfiguration()) << "the failed tap unlocked it";
                    device->unlockForConfiguration();
                }
            }
        });
        EXPECT_EQ(app.run(kSettled + 0.7), 0);
        if (*c.console) {
            EXPECT_NE(console.find(c.console), std::string::npos) << console;
        } else {
            EXPECT_EQ(console, "");
        }
    }
}

// The question before a snapshot goes over whatever is up, a tracking message included. When
// the message's time is up, the question stays for its answer, and the message goes after it.
TEST_F(VantriViewControllerToolsTest, AMessageGoesWithoutTakingTheQuestionOverItAlong) {
    ScreenApp app;
    std::shared_ptr<UIAlertController> message;
    const auto question = UIAlertController::alertControllerWithTitle(
        "Allow Vantri to save photos to your Pictures folder?", std::nullopt,
        UIAlertControllerStyleAlert);
    bool answered = false;
    question->addAction(UIAlertAction::actionWithTitle("Allow", UIAlertActionStyleDefault,
                                                       [&](UIAlertAction&) { answered = true; }));
    app.at(kSettled, [&] {
        auto& s = app.screen();
        const ARCamera moving(ARCamera{}.transform(), ARTrackingState::limited,
                              ARTrackingStateReason::excessiveMotion);
        s.sessionCameraDidChangeTrackingState(*s.sceneView()->session(), moving);
    });
    app.at(kSettled + 0.2, [&] {
        message = VantriViewController::currentMessage();
        ASSERT_TRUE(message);
        message->presentViewController(question, true);
    });
    app.at(kSettled + 3.6, [&] {
        EXPECT_EQ(message->presentedViewController(), question) << "still waiting for its answer";
        ASSERT_TRUE(question->view()->window());
        app.tapAt(*app.alertButton("Allow"));
    });
    app.at(kSettled + 4.6, [&] {
        EXPECT_TRUE(answered);
        EXPECT_FALSE(app.screen().presentedViewController()) << "nothing is left over the screen";
        EXPECT_EQ(message->view()->window(), nullptr);
        EXPECT_FALSE(VantriViewController::currentMessage());
    });
    EXPECT_EQ(app.run(kSettled + 4.7), 0);
}

// A point on the table top, metres from its middle along x and z.
SCNVector3 onTable(float x, float z) {
    return kTableMiddle + SCNVector3{x, 0.0f, z};
}

// A length from the middle of the table to `end`, finished `at` seconds after the launch plus
// about a second.
void measureLength(ScreenApp& app, double at, const SCNVector3& end) {
    app.at(at, [&app] { app.glide(lookingAt(kStartPosition, kTableMiddle), 0.3); });
    app.at(at + 0.4, [&app] { app.tap("place"); });
    app.at(at + 0.6, [&app, end] { app.glide(lookingAt(kStartPosition, end), 0.6); });
    app.at(at + 1.3, [&app] { app.tap("place"); });
}

bool hintFlag() {
    return NSUserDefaults::standardUserDefaults().boolForKey(
        UserDefaultsKeys::isUnitChangePopShown);
}

TEST_F(VantriViewControllerToolsTest, TheUnitTipComesWithTheFirstFinishedLengthOnly) {
    ScreenApp app;
    const int hints = eventCount("ShowUnitHint");
    const int measured = eventCount("MeasuredByRuler");
    std::shared_ptr<TipBubbleView> tip;
    measureLength(app, kSettled, onTable(0.3f, 0.0f));
    app.at(kSettled + 0.5, [&] {
        EXPECT_FALSE(hintFlag());
        EXPECT_FALSE(app.screen().unitHint()) << "not for a length begun";
    });
    app.at(kSettled + 1.5, [&] {
        auto& s = app.screen();
        ASSERT_EQ(s.lines().size(), 1u);
        tip = s.unitHint();
        ASSERT_TRUE(tip);
        EXPECT_TRUE(tip->isVisible());
        EXPECT_EQ(tip->superview(), s.view());
        EXPECT_TRUE(hintFlag());
        EXPECT_EQ(eventCount("ShowUnitHint"), hints + 1);
        EXPECT_EQ(eventCount("MeasuredByRuler"), measured + 1);
        // Its look.
        EXPECT_EQ(tip->text(),
                  NSBundle::mainBundle().localizedStringForKey("Tap to change unit", "", ""));
        EXPECT_EQ(tip->bubbleColor,
                  UIColor::colorWithRedGreenBlueAlpha(0.1803921568627451, 0.49411764705882355,
                                                      0.9529411764705882, 1.0));
        EXPECT_EQ(tip->textColor, UIColor::whiteColor());
        EXPECT_EQ(tip->cornerRadius, 12.0);
        EXPECT_EQ(tip->font, UIFont::boldSystemFontOfSize(18));
        EXPECT_EQ(tip->shadowRadius, 7.0);
        EXPECT_EQ(tip->shadowOpacity, 0.15f);
        EXPECT_EQ(tip->shadowColor, UIColor::blackColor());
        EXPECT_EQ(tip->shadowOffset, (CGSize{3, 5}));
        EXPECT_EQ(tip->arrowSize, (CGSize{15, 8}));
        // Below the result label, pointing up at it, at most 250 points wide.
        EXPECT_EQ(tip->direction(), TipDirection::down);
        const CGRect bubble = tip->convertRectToView(tip->bubbleRect(), s.view().get());
        EXPECT_GE(bubble.minY(), s.resultLabelBg()->frame().maxY());
        EXPECT_LE(bubble.width(), 250.0);
        EXPECT_NEAR(bubble.midX(), s.resultLabelBg()->frame().midX(), 1.0);
        // A tap elsewhere on the screen leaves it up.
        app.tapAt({60, 300});
    });
    app.at(kSettled + 1.7, [&] { EXPECT_TRUE(tip->isVisible()); });
    // A second length while the first tip is still up brings no other.
    measureLength(app, kSettled + 1.8, onTable(-0.3f, 0.0f));
    app.at(kSettled + 3.3, [&] {
        auto& s = app.screen();
        ASSERT_EQ(s.lines().size(), 2u);
        EXPECT_EQ(s.unitHint(), tip);
        EXPECT_EQ(eventCount("ShowUnitHint"), hints + 1);
        EXPECT_EQ(std::count_if(s.view()->subviews().begin(), s.view()->subviews().end(),
                                [](const auto& v) {
                                    return dynamic_cast<TipBubbleView*>(v.get()) != nullptr;
                                }),
                  1);
        // A tap on the tip takes it away, and goes no further.
        app.tapAt(VantriViewController::windowCenterOf(*tip));
    });
    app.at(kSettled + 4.0, [&] {
        EXPECT_FALSE(tip->isVisible());
        EXPECT_EQ(tip->superview(), nullptr);
    });
    EXPECT_EQ(app.run(kSettled + 4.1), 0);
}

// The flag outlives the launch: a second launch of the same installation shows no tip.
TEST_F(VantriViewControllerToolsTest, TheUnitTipIsShownOncePerInstallation) {
    test::ScratchFolder home;
    const auto launch = [&home] {
        return test::runInChild([&home] {
            ScreenApp app(home.path());
            const int hints = eventCount("ShowUnitHint");
            std::string seen;
            measureLength(app, kSettled, onTable(0.3f, 0.0f));
            app.at(kSettled + 1.5, [&] {
                const auto tip = app.screen().unitHint();
                seen = app.screen().lines().size() == 1 ? "length" : "no length";
                seen += tip && tip->isVisible() ? ", tip" : ", no tip";
                seen += " " + std::to_string(eventCount("ShowUnitHint") - hints);
            });
            const int status = app.run(kSettled + 1.6);
            return seen + " status " + std::to_string(status) +
                   (::testing::Test::HasFailure() ? " failed" : "");
        });
    };
    EXPECT_EQ(launch(), "length, tip 1 status 0");
    EXPECT_EQ(launch(), "length, no tip 0 status 0");
}

} // namespace
} // namespace vantri
