#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"
#include "tests/support/UITestSupport.h"

#include <string>
#include <vector>

namespace vantri {
namespace {

// A window with a button over a label that carries a tap recogniser, like the measuring
// screen's place button and result label.
class TouchTest : public testing::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 812));
        auto root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        label = std::make_shared<UILabel>(CGRectMake(40, 40, 295, 70));
        label->setUserInteractionEnabled(true);
        label->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(
            [this](UIGestureRecognizer&) { log.push_back("label"); }));
        button = UIButton::buttonWithType();
        button->setFrame(CGRectMake(147.5, 702, 80, 80));
        button->addAction([this](UIControl&) { log.push_back("down"); }, UIControlEventTouchDown);
        button->addAction([this](UIControl&) { log.push_back("up inside"); },
                          UIControlEventTouchUpInside);
        button->addAction([this](UIControl&) { log.push_back("up outside"); },
                          UIControlEventTouchUpOutside);
        root->view()->addSubview(label);
        root->view()->addSubview(button);
        // Taps that reach the root view land here.
        root->view()->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(
            [this](UIGestureRecognizer&) { log.push_back("background"); }));
    }

    void touch(UITouchPhase phase, CGPoint p) { window->sendTouch({1, phase, p, 0.0}); }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UILabel> label;
    std::shared_ptr<UIButton> button;
    std::vector<std::string> log;
};

TEST_F(TouchTest, ATouchFiresWhatTheViewUnderItDoes) {
    struct Case {
        const char* what;
        std::vector<std::pair<UITouchPhase, CGPoint>> steps;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"tap on the button",
         {{UITouchPhase::began, {187, 742}}, {UITouchPhase::ended, {187, 742}}},
         {"down", "up inside"}},
        {"slide off the button",
         {{UITouchPhase::began, {187, 742}},
          {UITouchPhase::moved, {300, 600}},
          {UITouchPhase::ended, {300, 600}}},
         {"down", "up outside"}},
        {"tap on the label",
         {{UITouchPhase::began, {60, 60}}, {UITouchPhase::ended, {62, 63}}},
         {"label"}},
        {"a drag is no tap",
         {{UITouchPhase::began, {60, 60}},
          {UITouchPhase::moved, {90, 60}},
          {UITouchPhase::ended, {60, 60}}},
         {}},
        {"cancelled", {{UITouchPhase::began, {60, 60}}, {UITouchPhase::cancelled, {60, 60}}}, {}},
        {"tap on the background",
         {{UITouchPhase::began, {10, 400}}, {UITouchPhase::ended, {10, 400}}},
         {"background"}},
        {"an end without a beginning", {{UITouchPhase::ended, {187, 742}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        for (const auto& [phase, p] : c.steps) {
            touch(phase, p);
        }
        EXPECT_EQ(log, c.expected);
        EXPECT_FALSE(button->isHighlighted());
    }
}

TEST_F(TouchTest, AButtonIsHighlightedWhileTheFingerIsOnIt) {
    touch(UITouchPhase::began, {187, 742});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(button->state(), UIControlStateHighlighted);
    touch(UITouchPhase::moved, {187, 600});
    EXPECT_FALSE(button->isHighlighted());
    touch(UITouchPhase::moved, {190, 745});
    EXPECT_TRUE(button->isHighlighted());
    touch(UITouchPhase::ended, {190, 745});
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up inside"}));
}

TEST_F(TouchTest, ADisabledButtonSwallowsTouchesAndDoesNothing) {
    button->setEnabled(false);
    tap(*window, {187, 742});
    EXPECT_TRUE(log.empty()); // neither the button nor the background
    // Disabled between down and up: the lift does nothing either.
    button->setEnabled(true);
    touch(UITouchPhase::began, {187, 742});
    button->setEnabled(false);
    touch(UITouchPhase::ended, {187, 742});
    EXPECT_EQ(log, (std::vector<std::string>{"down"}));
}

TEST_F(TouchTest, TargetsAreHeldWeaklyAndActionsMayRemoveTheirControl) {
    struct Screen {
        int taps = 0;
        void placeAction(UIControl&) { ++taps; }
    };
    auto screen = std::make_shared<Screen>();
    button->addTarget(screen, &Screen::placeAction, UIControlEventTouchUpInside);
    button->addAction(
        [this](UIControl& sender) {
            sender.removeFromSuperview();
            button.reset();
        },
        UIControlEventTouchUpInside);
    std::weak_ptr<Screen> weakScreen = screen;
    tap(*window, {187, 742});
    EXPECT_EQ(screen->taps, 1);
    screen.reset();
    EXPECT_TRUE(weakScreen.expired());
    tap(*window, {187, 742}); // the button has gone: the background gets it
    EXPECT_EQ(log.back(), "background");
}

TEST_F(TouchTest, ButtonsShowTheImageOfTheirState) {
    auto normal = UIImage::imageWithRGBA(1, 1, {0, 0, 0, 255});
    auto disabled = UIImage::imageWithRGBA(1, 1, {9, 9, 9, 255});
    auto later = UIImage::imageWithRGBA(1, 1, {5, 5, 5, 255});
    button->setImage(normal, UIControlStateNormal);
    EXPECT_EQ(button->imageForState(UIControlStateDisabled), normal); // falls back
    button->setImage(disabled, UIControlStateDisabled);
    button->setEnabled(false);
    EXPECT_EQ(button->currentImage(), disabled);
    // A later change of the normal image leaves the disabled one as it was.
    button->setImage(later, UIControlStateNormal);
    EXPECT_EQ(button->currentImage(), disabled);
    button->setEnabled(true);
    EXPECT_EQ(button->currentImage(), later);
}

TEST_F(TouchTest, ButtonsShowTheTitleOfTheirState) {
    EXPECT_EQ(button->currentTitle(), std::nullopt);
    EXPECT_TRUE(button->subviews().empty()); // no label until there is a title
    button->setTitle("Allow", UIControlStateNormal);
    button->setTitle("Wait", UIControlStateDisabled);
    button->setTitleColor(UIColor::blueColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::redColor(), UIControlStateHighlighted);
    const auto& label = button->titleLabel();
    ASSERT_EQ(button->subviews().size(), 1u);
    EXPECT_EQ(label->frame(), button->bounds());
    EXPECT_EQ(label->text(), "Allow");
    EXPECT_EQ(label->textColor(), UIColor::blueColor());
    touch(UITouchPhase::began, {187, 742}); // the label is not hit: the button still is
    EXPECT_EQ(label->textColor(), UIColor::redColor());
    EXPECT_EQ(label->text(), "Allow"); // the highlighted state has no title of its own
    touch(UITouchPhase::ended, {187, 742});
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up inside"}));
    EXPECT_EQ(label->textColor(), UIColor::blueColor());
    button->setEnabled(false);
    EXPECT_EQ(label->text(), "Wait");
    EXPECT_EQ(label->textColor(), UIColor::blueColor());
    button->setFrame(CGRectMake(0, 0, 200, 44));
    EXPECT_EQ(label->frame(), CGRectMake(0, 0, 200, 44));
}

// Fading in or out, the alert's view cannot be hit; the touches must not fall through to the
// screen beneath it.
TEST_F(TouchTest, AnAlertTakesEveryTouchFromItsPresentationUntilItsDismissalHasEnded) {
    auto alert = UIAlertController::alertControllerWithTitle("Saved",
                                                             "The picture is in your "
                                                             "photos.",
                                                             UIAlertControllerStyleAlert);
    const auto tapEverywhere = [&] {
        tap(*window, {187, 742}); // the button
        tap(*window, {60, 60});   // the label
        tap(*window, {10, 400});  // the background
    };
    window->rootViewController()->presentViewController(alert, true);
    for (const double t : {0.0, 0.1, 0.24, 0.5}) {
        stepTo(t);
        SCOPED_TRACE(t);
        tapEverywhere();
        EXPECT_TRUE(log.empty());
    }
    alert->dismissViewControllerAnimated(true);
    for (const double t : {0.5, 0.6, 0.69}) {
        stepTo(t);
        SCOPED_TRACE(t);
        tapEverywhere();
        EXPECT_TRUE(log.empty());
    }
    stepTo(0.71); // the fade-out has ended and the alert has left the window
    EXPECT_EQ(alert->view()->superview(), nullptr);
    tapEverywhere();
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up inside", "label", "background"}));

    // A view put in front of the alert still gets its touches.
    log.clear();
    window->rootViewController()->presentViewController(alert, false);
    runQueue();
    window->addSubview(button);
    tapEverywhere();
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up inside"}));
}

TEST_F(TouchTest, OnlyTheKeyWindowReceivesTouchesThroughTheApplication) {
    UIApplication::sharedApplication().sendTouch({1, UITouchPhase::began, {187, 742}, 0.0});
    UIApplication::sharedApplication().sendTouch({1, UITouchPhase::ended, {187, 742}, 0.0});
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up inside"}));
    EXPECT_TRUE(window->isKeyWindow());
    auto other = std::make_shared<UIWindow>();
    other->makeKeyAndVisible();
    EXPECT_FALSE(window->isKeyWindow());
    log.clear();
    UIApplication::sharedApplication().sendTouch({1, UITouchPhase::began, {187, 742}, 0.0});
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace vantri
