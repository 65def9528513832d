/*
 * Tests an alert controller's action buttons: how one, two or more actions are laid out in the
 * card, how each style sets a title's weight and colour, and how a tap dismisses the alert before
 * running the handler. Beneath the alert, the fixture fills the screen with a button that logs
 * "screen", and each action's handler logs its own title. The log therefore shows which target, if
 * any, a tap reached. Layout is checked either by presenting the alert and running the queue, or
 * by setting the alert view's frame directly without presenting it.
 */
#include "platform/ui/UIAlertController.h"

#include "tests/support/UITestSupport.h"

#include <string>
#include <vector>

namespace vantri {
namespace {

// An alert over a screen whose whole area is a button, so that a touch falling through the
// alert shows.
class AlertActionTest : public testing::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        // This button covers the whole window, so any tap that gets past the alert lands on it and
        // shows up in the log.
        auto beneath = UIButton::buttonWithType();
        beneath->setFrame(window->bounds());
        beneath->addAction([this](UIControl&) { log.push_back("screen"); },
                           UIControlEventTouchUpInside);
        screen->view()->addSubview(beneath);
        // Drains queued work so the window is settled before any test presents or taps.
        runQueue();
    }
    void TearDown() override {
        // The application is shared across tests, so the key window is cleared to stop this window
        // from staying key.
        UIApplication::sharedApplication().setKeyWindow(nullptr);
        UITest::TearDown();
    }

    std::shared_ptr<UIAlertAction> action(const std::string& title, UIAlertActionStyle style) {
        return UIAlertAction::actionWithTitle(
            title, style, [this](UIAlertAction& a) { log.push_back(*a.title()); });
    }
    static std::shared_ptr<UIAlertController> alert() {
        return UIAlertController::alertControllerWithTitle(
            "Allow Vantri to save photos to your Pictures folder?",
            "Snapshots are kept in your Pictures folder.", UIAlertControllerStyleAlert);
    }
    // The button's frame in the window.
    CGRect frameOf(const std::shared_ptr<UIAlertController>& a,
                   const std::shared_ptr<UIAlertAction>& act) {
        const auto button = a->buttonForAction(act);
        // An action with no button in this alert gives an empty rect, so tapAction would tap the
        // window's origin.
        return button ? button->convertRectToView(button->bounds(), nullptr) : CGRect{};
    }
    void tapAction(const std::shared_ptr<UIAlertController>& a,
                   const std::shared_ptr<UIAlertAction>& act) {
        const CGRect f = frameOf(a, act);
        tap(*window, {f.midX(), f.midY()});
    }

    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 812));
    std::shared_ptr<UIViewController> screen = std::make_shared<UIViewController>();
    std::vector<std::string> log;
};

TEST_F(AlertActionTest, TwoActionsSitSideBySideUnderTheTextsWithTheCancelOneOnTheLeft) {
    auto a = alert();
    auto allow = action("Allow", UIAlertActionStyleDefault);
    auto deny = action("Don't Allow", UIAlertActionStyleCancel);
    a->addAction(allow);
    a->addAction(deny);
    // actions() keeps the order in which they were added, even though the buttons are arranged
    // differently on screen.
    EXPECT_EQ(a->actions(), (std::vector{allow, deny})); // in the order added
    EXPECT_EQ(deny->style(), UIAlertActionStyleCancel);
    EXPECT_TRUE(allow->isEnabled());
    screen->presentViewController(a, false);
    runQueue();

    const CGRect card = a->cardView()->convertRectToView(a->cardView()->bounds(), nullptr);
    const CGRect left = frameOf(a, deny);
    const CGRect right = frameOf(a, allow);
    const CGRect message =
        a->messageLabel()->convertRectToView(a->messageLabel()->bounds(), nullptr);
    // With one cancel action and one default action, both share a single row of kActionHeight at
    // the bottom of the card, cancel on the left, each taking half the card's width.
    EXPECT_EQ(left.height(), UIAlertController::kActionHeight);
    EXPECT_EQ(left.minY(), right.minY());
    EXPECT_GT(left.minY(), message.maxY());
    EXPECT_NEAR(left.minX(), card.minX(), 1e-9);
    EXPECT_NEAR(right.maxX(), card.maxX(), 1e-9);
    EXPECT_NEAR(left.width(), right.width(), 1.0);
    EXPECT_NEAR(left.maxY(), card.maxY(), 1e-9);
    EXPECT_LT(left.maxX(), right.minX()); // a hairline between them
    // 406 is half of the window's 812 height, so the card is centred vertically.
    EXPECT_NEAR(card.midY(), 406, 0.5);
    // The default action's title is bold, the cancel one's regular; both are the buttons'.
    EXPECT_TRUE(a->buttonForAction(allow)->titleLabel()->font().isBold());
    EXPECT_FALSE(a->buttonForAction(deny)->titleLabel()->font().isBold());
    EXPECT_EQ(a->buttonForAction(deny)->currentTitle(), "Don't Allow");
    // An action that was never added to this alert has no button.
    EXPECT_EQ(a->buttonForAction(action("other", UIAlertActionStyleDefault)), nullptr);
    // Hit testing finds each button under its own centre.
    for (const auto& act : {allow, deny}) {
        const CGRect f = frameOf(a, act);
        EXPECT_EQ(window->hitTest({f.midX(), f.midY()}, nullptr), a->buttonForAction(act));
    }
}

TEST_F(AlertActionTest, MoreActionsOrLongTitlesAreStackedWithTheCancelOneLast) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, UIAlertActionStyle>> actions;
        std::vector<std::string> topToBottom;
    };
    // Three actions, or two when one title is too long for half the card, are stacked in one
    // full-width column. The destructive and default ones keep their added order, and cancel goes
    // last wherever it was added.
    const Case cases[] = {
        {"three",
         {{"Cancel", UIAlertActionStyleCancel},
          {"Delete", UIAlertActionStyleDestructive},
          {"Keep", UIAlertActionStyleDefault}},
         {"Delete", "Keep", "Cancel"}},
        {"two long titles",
         {{"Save the picture in your Pictures folder", UIAlertActionStyleDefault},
          {"Cancel", UIAlertActionStyleCancel}},
         {"Save the picture in your Pictures folder", "Cancel"}},
        {"one", {{"OK", UIAlertActionStyleDefault}}, {"OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = alert();
        std::vector<std::shared_ptr<UIAlertAction>> actions;
        for (const auto& [title, style] : c.actions) {
            actions.push_back(action(title, style));
            a->addAction(actions.back());
        }
        // Setting the frame lays the alert out without presenting it; button and label frames are
        // then in the card's coordinates, so the last bottom is compared with the card's height.
        a->view()->setFrame(window->bounds());
        const CGRect card = a->cardView()->frame();
        // Walking down the expected order from the message, each button must start below the
        // previous bottom.
        double y = a->messageLabel()->frame().maxY();
        for (const auto& title : c.topToBottom) {
            const auto it = std::find_if(actions.begin(), actions.end(),
                                         [&](const auto& x) { return x->title() == title; });
            const CGRect f = a->buttonForAction(*it)->frame();
            EXPECT_EQ(f.width(), card.width()) << title;
            EXPECT_GT(f.minY(), y) << title;
            y = f.maxY();
        }
        // The last button ends exactly at the card's bottom edge.
        EXPECT_NEAR(y, card.height(), 1e-9);
    }
    // Destructive titles are red.
    auto a = alert();
    auto remove = action("Delete", UIAlertActionStyleDestructive);
    a->addAction(remove);
    const UIColor red = a->buttonForAction(remove)->titleLabel()->textColor();
    // Only the colour's limits are checked: red above 0.9 and blue below 0.3.
    EXPECT_GT(red.red, 0.9);
    EXPECT_LT(red.blue, 0.3);
}

TEST_F(AlertActionTest, ATapDismissesTheAlertAndThenRunsTheHandlerOnce) {
    auto a = alert();
    auto allow = action("Allow", UIAlertActionStyleDefault);
    auto deny = action("Don't Allow", UIAlertActionStyleCancel);
    a->addAction(deny);
    a->addAction(allow);
    screen->presentViewController(a, true);
    stepTo(0.5);

    // Two fingers on the two buttons: only the first lift counts.
    const CGRect fa = frameOf(a, allow);
    const CGRect fd = frameOf(a, deny);
    // Two touches begin on different buttons; only the first one to lift picks an action.
    window->sendTouch({1, UITouchPhase::began, {fa.midX(), fa.midY()}, 0.0});
    window->sendTouch({2, UITouchPhase::began, {fd.midX(), fd.midY()}, 0.0});
    window->sendTouch({1, UITouchPhase::ended, {fa.midX(), fa.midY()}, 0.0});
    window->sendTouch({2, UITouchPhase::ended, {fd.midX(), fd.midY()}, 0.0});
    // The alert is dismissed as soon as the first touch lifts, even though it is still fading out.
    EXPECT_EQ(screen->presentedViewController(), nullptr); // dismissing at once, animated
    EXPECT_TRUE(log.empty());                              // the handler waits for the fade
    stepTo(0.6);
    // At 0.6 the alert is still fading, and a tap on the cancel button reaches neither that button
    // nor the screen button beneath.
    tapAction(a, deny); // fading out: neither the other action nor the screen beneath
    EXPECT_LT(a->view()->presentation().alpha, 1.0);
    EXPECT_TRUE(log.empty());
    stepTo(0.71);
    // By 0.71 the fade is over and only Allow's handler has run, exactly once, even though two
    // touches lifted and a third tap followed.
    EXPECT_EQ(log, (std::vector<std::string>{"Allow"}));
    EXPECT_EQ(a->view()->superview(), nullptr);

    // Presented again, it answers again.
    log.clear();
    // The same controller can be presented again, and its buttons work once more.
    screen->presentViewController(a, false);
    runQueue();
    tapAction(a, deny);
    stepTo(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"Don't Allow"}));
}

TEST_F(AlertActionTest, ADisabledActionIsGreyAndDoesNothingUntilEnabled) {
    auto a = alert();
    auto allow = action("Allow", UIAlertActionStyleDefault);
    // The action is disabled before it is added, so its button starts out grey.
    allow->setEnabled(false);
    a->addAction(allow);
    screen->presentViewController(a, false);
    runQueue();
    const auto& label = a->buttonForAction(allow)->titleLabel();
    const UIColor grey = label->textColor();
    tapAction(a, allow);
    stepTo(1.0);
    EXPECT_TRUE(log.empty());
    // A tap on a disabled button neither runs the handler nor dismisses the alert.
    EXPECT_EQ(screen->presentedViewController(), a);
    allow->setEnabled(true);
    // Enabling the action updates the existing button's title colour in place.
    EXPECT_NE(label->textColor(), grey);
    tapAction(a, allow);
    stepTo(2.0);
    EXPECT_EQ(log, (std::vector<std::string>{"Allow"}));
}

TEST_F(AlertActionTest, ActionsAddedLaterGetButtonsAndBadOnesAreRefused) {
    auto a = alert();
    auto cancel = action("Cancel", UIAlertActionStyleCancel);
    a->addAction(cancel);
    a->view()->setFrame(window->bounds());
    const double oneRow = a->cardView()->frame().height();
    auto later = action("OK", UIAlertActionStyleDefault);
    a->addAction(later);
    ASSERT_NE(a->buttonForAction(later), nullptr);
    EXPECT_EQ(a->buttonForAction(later)->superview(), a->cardView());
    // A second action changes the single full-width button into two buttons side by side, so the
    // card keeps its one-row height.
    EXPECT_EQ(a->cardView()->frame().height(), oneRow); // side by side: no taller

    // The alert refuses a second cancel action, a null action and an action already added to
    // another alert, leaving both alerts' lists unchanged.
    a->addAction(action("Also cancel", UIAlertActionStyleCancel)); // one way out only
    a->addAction(nullptr);
    auto other = alert();
    other->addAction(later); // already in an alert
    EXPECT_EQ(a->actions(), (std::vector{cancel, later}));
    EXPECT_TRUE(other->actions().empty());

    // An alert with no actions is the titled message it always was.
    auto message = alert();
    message->view()->setFrame(window->bounds());
    EXPECT_LT(message->cardView()->frame().height(), oneRow);
    // Without actions, the card holds only the title and message labels, so it is shorter than one
    // with a row of buttons.
    EXPECT_EQ(message->cardView()->subviews().size(), 2u); // the two labels
}

} // namespace
} // namespace vantri
