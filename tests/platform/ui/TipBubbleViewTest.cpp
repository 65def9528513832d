/*
 * Tests a tip bubble shown beside a rectangle in a screen's root view: where the bubble and its
 * arrow land, how it wraps and stays inside the container, and how taps and a timer dismiss it.
 * The fixture puts a controller's view in a 375 by 812 window and attaches a tap recognizer to it.
 * It also counts calls to the dismiss handler, so a test can tell whether a tap was taken by the
 * tip or passed through to the screen. Time moves only through stepTo, so the fade-in and fade-out
 * are checked at chosen moments.
 */
#include "platform/ui/TipBubbleView.h"

#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIViewController.h"
#include "tests/support/UITestSupport.h"

namespace vantri {
namespace {

// The unit hint's set-up: a bubble under the result label's background, in the screen's
// root view.
class TipTest : public testing::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        root = screen->view();
        // Counts taps that reach the screen's view, so tests can see whether the tip swallowed a
        // tap or let it pass.
        root->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(
            [this](UIGestureRecognizer&) { ++backgroundTaps; }));
        tip->bubbleColor = UIColor::colorWithRedGreenBlueAlpha(
            0.1803921568627451, 0.49411764705882355, 0.9529411764705882, 1.0);
        tip->cornerRadius = 12;
        tip->font = UIFont::boldSystemFontOfSize(18);
        tip->arrowSize = {15, 8};
        tip->shouldDismissOnTap = true;
        // Taps elsewhere leave the tip up, while the next flag makes a tap on the originating
        // frame count as a tap on the tip.
        tip->shouldDismissOnTapOutside = false;
        tip->shouldConsiderOriginatingFrameAsPopTip = true;
        // Runs once a dismissal's fade has finished, not when the dismissal starts, as the third
        // test checks.
        tip->dismissHandler = [this] { ++dismissed; };
    }

    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 812));
    std::shared_ptr<UIViewController> screen = std::make_shared<UIViewController>();
    std::shared_ptr<UIView> root;
    std::shared_ptr<TipBubbleView> tip = std::make_shared<TipBubbleView>();
    // The rectangle the tip points at, in root view coordinates: its middle x is 30 + 315 / 2 =
    // 187.5 and its bottom is 40 + 70 = 110.
    const CGRect labelBackground = CGRectMake(30, 40, 315, 70);
    int backgroundTaps = 0;
    int dismissed = 0;
};

TEST_F(TipTest, SitsBelowTheFrameWithItsArrowPointingUpAtIt) {
    tip->show("Tap to change the unit", TipDirection::down, 250, root, labelBackground);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->superview(), root);
    const CGRect bubble = tip->convertRectToView(tip->bubbleRect(), root.get());
    const auto arrow = tip->arrowPoints();
    // The checks below treat arrow[0] as the arrow's point and arrow[1] and arrow[2] as the two
    // ends of its base.
    const CGPoint tipPoint = tip->convertPointToView(arrow[0], root.get());
    EXPECT_NEAR(tipPoint.x, labelBackground.midX(), 1e-9);
    // The point sits offset below the frame's bottom, at y 110 + offset and x 187.5, and the
    // bubble starts 8 lower, the arrow height set in SetUp.
    EXPECT_NEAR(tipPoint.y, labelBackground.maxY() + tip->offset, 1e-9);
    EXPECT_NEAR(bubble.minY(), tipPoint.y + 8, 1e-9);
    EXPECT_NEAR(bubble.midX(), labelBackground.midX(), 0.5);
    EXPECT_LE(bubble.width(), 250);
    EXPECT_EQ(arrow[1].y, tip->bubbleRect().minY());
    // The base ends are 15 apart, the arrow width from SetUp, with arrow[1] on the right.
    EXPECT_NEAR(arrow[1].x - arrow[2].x, 15, 1e-9);
    ASSERT_EQ(tip->textLayout().lines.size(), 1u);
    EXPECT_TRUE(tip->textLayout().lines[0].segments[0].font.isBold());
    // It pops in.
    EXPECT_EQ(tip->presentation(testing::kUIStart).alpha, 0.0);
    stepTo(0.3);
    EXPECT_EQ(tip->presentation().alpha, 1.0);
}

TEST_F(TipTest, WrapsAtItsMaximumWidthAndStaysInsideTheContainer) {
    const std::string longText = "A hint long enough that it has to wrap onto a second line";
    // A 30-wide frame at x 340 reaches the right edge of the 375-wide window, so a bubble centred
    // on it would overflow and has to shift left.
    tip->show(longText, TipDirection::down, 250, root, CGRectMake(340, 40, 30, 30));
    EXPECT_GE(tip->textLayout().lines.size(), 2u);
    const CGRect bubble = tip->convertRectToView(tip->bubbleRect(), root.get());
    EXPECT_LE(bubble.width(), 250);
    EXPECT_LE(bubble.maxX(), 375 - tip->edgeMargin + 1e-9);
    // The arrow keeps clear of the rounded corner, as close to the frame's middle as it may.
    EXPECT_LE(tip->arrowPoints()[0].x, tip->bubbleRect().maxX() - 12 - 7.5 + 1e-9);

    // Each direction puts the bubble on that side of its 50 by 50 frame: above y 400, left of x
    // 200, or right of x 250.
    tip->show("up", TipDirection::up, 250, root, CGRectMake(100, 400, 50, 50));
    EXPECT_LT(tip->convertRectToView(tip->bubbleRect(), root.get()).maxY(), 400);
    tip->show("left", TipDirection::left, 250, root, CGRectMake(200, 400, 50, 50));
    EXPECT_LT(tip->convertRectToView(tip->bubbleRect(), root.get()).maxX(), 200);
    tip->show("right", TipDirection::right, 250, root, CGRectMake(200, 400, 50, 50));
    EXPECT_GT(tip->convertRectToView(tip->bubbleRect(), root.get()).minX(), 250);
    EXPECT_EQ(root->subviews().size(), 1u); // showing again moves the one tip
}

TEST_F(TipTest, ATapOnTheTipOrItsFrameDismissesItOtherTapsPassBy) {
    tip->show("Tap to change the unit", TipDirection::down, 250, root, labelBackground);
    stepTo(0.3);
    // This point lies well below the tip, so the tap goes on to the root view's recognizer.
    tap(*window, {20, 600}); // outside: not dismissed, and the tap goes on to the screen
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(backgroundTaps, 1);

    tap(*window, {60, 60}); // on the originating frame: counts as the tip
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(backgroundTaps, 1);
    // The handler waits for the fade-out, so it has not run yet even though the tip is no longer
    // visible.
    EXPECT_EQ(dismissed, 0); // fading
    stepTo(0.5);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(tip->superview(), nullptr);

    tip->show("Tap to change the unit", TipDirection::down, 250, root, labelBackground);
    stepTo(1.0);
    // Converting to nullptr gives window coordinates, which tap expects.
    const CGPoint onBubble = tip->convertPointToView(tip->bubbleRect().center(), nullptr);
    tap(*window, onBubble);
    stepTo(1.2);
    EXPECT_EQ(dismissed, 2);
    tap(*window, {60, 60}); // gone: the frame is the screen's again
    EXPECT_EQ(backgroundTaps, 2);
}

TEST_F(TipTest, ATimedTipDismissesItselfButNotALaterShowing) {
    tip->show("soon gone", TipDirection::down, 250, root, labelBackground, 1.0);
    stepTo(0.5);
    // Showing again at 0.5 has to cancel the first showing's one-second timer; otherwise the timer
    // would hide this tip at 1.0.
    tip->show("shown again", TipDirection::down, 250, root, labelBackground);
    stepTo(1.5);
    EXPECT_TRUE(tip->isVisible());
    // Hiding without animation removes the tip at once, so the handler has already run by the next
    // check.
    tip->hide(false);
    EXPECT_EQ(tip->superview(), nullptr);
    EXPECT_EQ(dismissed, 1);
}

} // namespace
} // namespace vantri
