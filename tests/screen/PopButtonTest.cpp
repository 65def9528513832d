/*
 * Checks PopButton, which stacks its buttons on its own centre with the last one, the anchor, in
 * front. Its size is the largest width and the largest height among them. open moves the other
 * buttons' model centres at once into a column above the anchor and animates them there over 0.2 s
 * with ease-out. close gathers every button onto the current centre in the same way. While open,
 * hitTest reaches the fanned-out buttons outside the control's bounds; while closed, it leaves
 * touches to the toolkit's own test.
 */
#include "screen/PopButton.h"

#include "tests/support/UITestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

namespace vantri {
namespace {

using testing::kUIStart;
using testing::UITest;

std::shared_ptr<UIButton> squareButton(double side) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, side, side));
    return button;
}

// The screen's menu: measurement, save, torch (50 points) and the 60-point `more` anchor.
class PopButtonTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        measurement = squareButton(50);
        save = squareButton(50);
        torch = squareButton(50);
        more = squareButton(60);
        // `more` comes last, so it is the anchor that stays in place.
        menu = std::make_shared<PopButton>(
            std::vector<std::shared_ptr<UIButton>>{measurement, save, torch, more});
    }

    // Opens and lets the animations end.
    void openFully() {
        menu->open();
        // The opening takes 0.2 s; stepping to 1.0 leaves it finished.
        stepTo(1.0);
    }

    std::shared_ptr<UIButton> measurement, save, torch, more;
    std::shared_ptr<PopButton> menu;
};

TEST_F(PopButtonTest, ConstructionStacksEveryButtonOnTheCentreWithTheAnchorInFront) {
    EXPECT_FALSE(menu->isOn());
    // The frame is 60 × 60 because the anchor is both the widest and the tallest button.
    EXPECT_EQ(menu->frame(), CGRectMake(0, 0, 60, 60));
    ASSERT_EQ(menu->subviews().size(), 4u);
    EXPECT_EQ(menu->subviews().back(), more);
    for (const auto& b : menu->buttonArray()) {
        EXPECT_EQ(b->center(), (CGPoint{30, 30}));
    }
    // The anchor covers the smaller buttons: a touch at the centre finds it.
    EXPECT_EQ(menu->hitTest({30, 30}, nullptr), more);
    // (12, 12) also lies inside every 50-point button, which spans 5 to 55, yet the anchor in
    // front takes the touch.
    EXPECT_EQ(menu->hitTest({12, 12}, nullptr), more);
}

TEST_F(PopButtonTest, SizeIsTheLargestWidthAndTheLargestHeight) {
    auto wide = UIButton::buttonWithType();
    wide->setFrame(CGRectMake(5, 5, 80, 20));
    auto tall = UIButton::buttonWithType();
    tall->setFrame(CGRectMake(0, 0, 30, 44));
    PopButton pop({wide, nullptr, tall});
    // The control is 80 wide from `wide` and 44 high from `tall`, at the origin even though `wide`
    // sat at (5, 5).
    EXPECT_EQ(pop.frame(), CGRectMake(0, 0, 80, 44));
    EXPECT_EQ(pop.buttonArray().size(), 2u); // the empty entry is left out
    // Both buttons move to the centre of the 80 × 44 control.
    EXPECT_EQ(wide->center(), (CGPoint{40, 22}));
    EXPECT_EQ(tall->center(), (CGPoint{40, 22}));

    PopButton empty({});
    EXPECT_EQ(empty.frame(), CGRectMake(0, 0, 0, 0));
    empty.open(); // no anchor: nothing moves, nothing breaks
    // With no buttons, the on state still flips.
    EXPECT_TRUE(empty.isOn());
    empty.close();
    EXPECT_FALSE(empty.isOn());
}

TEST_F(PopButtonTest, OpenFansTheButtonsOutAboveTheAnchor) {
    // The control is placed later; the buttons keep their centres in its own coordinates.
    menu->setFrame(CGRectMake(275, 712, 60, 60));
    menu->open();
    EXPECT_TRUE(menu->isOn());
    // Model values change at once.
    EXPECT_EQ(torch->center(), (CGPoint{30, -60}));
    EXPECT_EQ(save->center(), (CGPoint{30, -120}));
    EXPECT_EQ(measurement->center(), (CGPoint{30, -180}));
    EXPECT_EQ(more->center(), (CGPoint{30, 30}));
    // The anchor itself is not animated.
    EXPECT_FALSE(more->isAnimating(UIAnimationTime()));

    // Equal buttons sit 10 points apart; the first one 10 + 25 points above the anchor's top.
    EXPECT_DOUBLE_EQ(save->frame().maxY() + 10, torch->frame().minY());
    EXPECT_DOUBLE_EQ(torch->frame().maxY() + 10 + 25, more->frame().minY());
}

TEST_F(PopButtonTest, OpeningIsDrawnOverTwoTenthsOfASecondEasingOut) {
    menu->open();
    const double start = kUIStart;
    // At the start, the presentation is still at the closed position even though the model has
    // already moved.
    EXPECT_DOUBLE_EQ(save->presentation(start).center.y, 30);
    // Ease-out: past the halfway mark at half time, not yet there.
    const double mid = save->presentation(start + 0.1).center.y;
    // This is the share of save's 150-point trip, from 30 to −120, covered after 0.1 s.
    const double fraction = (30 - mid) / (30 - -120);
    EXPECT_GT(fraction, 0.55);
    EXPECT_LT(fraction, 0.9);
    EXPECT_DOUBLE_EQ(save->presentation(start + 0.1).center.x, 30);
    EXPECT_DOUBLE_EQ(save->presentation(start + 0.2).center.y, -120);
    EXPECT_DOUBLE_EQ(measurement->presentation(start + 0.2).center.y, -180);
    // All three move together.
    const double tFraction = (30 - torch->presentation(start + 0.1).center.y) / (30 - -60);
    EXPECT_NEAR(tFraction, fraction, 1e-9);
}

TEST_F(PopButtonTest, OpenTwiceMovesOnceAndCloseWhenClosedDoesNothing) {
    menu->close();
    EXPECT_FALSE(menu->isOn());
    // Closing a menu that is already closed starts no animation.
    EXPECT_FALSE(save->isAnimating(UIAnimationTime()));

    menu->open();
    stepTo(0.1);
    const CGPoint halfway = save->presentation().center;
    menu->open(); // ignored: the running animation is not restarted
    EXPECT_EQ(save->presentation().center, halfway);
    stepTo(0.2);
    EXPECT_EQ(save->presentation().center, (CGPoint{30, -120}));

    // Moving the buttons by hand shows that a second open does not touch them.
    UIView::performWithoutAnimation([&] { save->setCenter({30, -500}); });
    menu->open();
    // The second open leaves the hand-set centre unchanged.
    EXPECT_EQ(save->center(), (CGPoint{30, -500}));
}

TEST_F(PopButtonTest, CloseGathersEveryButtonOntoTheCurrentCentre) {
    openFully();
    menu->setFrame(CGRectMake(100, 100, 70, 80)); // the control may have been resized meanwhile
    menu->close();
    EXPECT_FALSE(menu->isOn());
    for (const auto& b : menu->buttonArray()) {
        // Every button goes to the centre of the resized 70 × 80 control.
        EXPECT_EQ(b->center(), (CGPoint{35, 40}));
    }
    const double start = UIAnimationTime();
    EXPECT_DOUBLE_EQ(measurement->presentation(start).center.y, -180);
    EXPECT_DOUBLE_EQ(more->presentation(start).center.y, 30);
    // The anchor moves too, from (30, 30) toward (35, 40).
    EXPECT_GT(more->presentation(start + 0.1).center.x, 30);
    EXPECT_GT(more->presentation(start + 0.1).center.y, 30);
    // Gathering also takes 0.2 s.
    EXPECT_DOUBLE_EQ(measurement->presentation(start + 0.2).center.y, 40);
}

TEST_F(PopButtonTest, CloseDuringTheOpeningStartsGatheringFromWhereTheButtonsAre) {
    menu->open();
    stepTo(0.1);
    const double y = save->presentation().center.y;
    menu->close();
    EXPECT_FALSE(menu->isOn());
    // Closing picks up from the half-opened position without a jump.
    EXPECT_DOUBLE_EQ(save->presentation().center.y, y);
    stepTo(0.3);
    // By 0.2 s after the close at 0.1, every button is back on (30, 30).
    EXPECT_EQ(save->presentation().center, (CGPoint{30, 30}));
}

struct HitCase {
    const char* name;
    CGPoint point;
    const char* expected; // a button's name, "menu" for the control, "" for nothing
};

// Runs the fixture once per case, each with one point and its expected view.
class PopButtonHitTest : public PopButtonTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(PopButtonHitTest, OpenMenu) {
    openFully();
    const std::map<std::string, std::shared_ptr<UIView>> views{{"measurement", measurement},
                                                               {"save", save},
                                                               {"torch", torch},
                                                               {"more", more},
                                                               {"menu", menu},
                                                               {"", nullptr}};
    const HitCase& c = GetParam();
    // views.at throws if the expected name is missing from the map.
    EXPECT_EQ(menu->hitTest(c.point, nullptr), views.at(c.expected)) << c.name;
}

// When open, torch spans y −85 to −35, save −145 to −95 and measurement −205 to −155, all over x 5
// to 55. So y −90 falls in the 10-point gap, and x −1, 60 and 61 miss every button.
INSTANTIATE_TEST_SUITE_P(Points, PopButtonHitTest,
                         ::testing::Values(HitCase{"save centre", {30, -120}, "save"},
                                           HitCase{"measurement centre", {30, -180}, "measurement"},
                                           HitCase{"torch top edge", {30, -85}, "torch"},
                                           HitCase{"gap between torch and save", {30, -90}, ""},
                                           HitCase{"anchor", {30, 30}, "more"},
                                           HitCase{"left edge of the control", {5, -60}, "torch"},
                                           HitCase{"x just left of the control", {-1, -120}, ""},
                                           HitCase{"x just right of the control", {61, -120}, ""},
                                           HitCase{"above every button", {30, -300}, ""},
                                           HitCase{
                                               "x = width, outside every button", {60, -120}, ""}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // Turns spaces and other symbols into underscores so each case
                                 // name is a valid test name.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(PopButtonTest, OpenMenuReachesDisabledAndHiddenButtons) {
    openFully();
    save->setEnabled(false);
    measurement->setHidden(true);
    // When the menu is open, a disabled or hidden button still takes the touch.
    EXPECT_EQ(menu->hitTest({30, -120}, nullptr), save);
    EXPECT_EQ(menu->hitTest({30, -180}, nullptr), measurement);
}

TEST_F(PopButtonTest, ClosedMenuLeavesEveryTouchToTheToolkit) {
    // The buttons lie far away, but a closed menu never looks at them.
    UIView::performWithoutAnimation([&] { save->setCenter({30, -120}); });
    // (30, −120) lies outside the closed control's bounds, so the moved save button is not found.
    EXPECT_EQ(menu->hitTest({30, -120}, nullptr), nullptr);
    EXPECT_EQ(menu->hitTest({30, 30}, nullptr), more);
    // A control is hit itself where no button is (60-point anchor covers it all but here).
    more->setHidden(true);
    // With the anchor hidden, (2, 2) lies outside the 50-point buttons, which span 5 to 55, so the
    // control itself is hit.
    EXPECT_EQ(menu->hitTest({2, 2}, nullptr), menu);
}

TEST_F(PopButtonTest, TouchesInAWindowReachTheFannedOutButtons) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 812));
    window->makeKeyAndVisible();
    window->addSubview(menu);
    menu->setFrame(CGRectMake(275, 712, 60, 60));
    int saves = 0;
    int mores = 0;
    save->addAction([&](UIControl&) { ++saves; }, UIControlEventTouchUpInside);
    more->addAction([&](UIControl&) { ++mores; }, UIControlEventTouchUpInside);

    // This is save's open position in window coordinates: 275 + 30 across and 712 − 120 down.
    tap(*window, {305, 712 - 120}); // where save goes, but the menu is closed
    EXPECT_EQ(saves, 0);
    openFully();
    tap(*window, {305, 712 - 120});
    EXPECT_EQ(saves, 1);
    // (305, 742) is the control's local point (30, 30), which is the anchor.
    tap(*window, {305, 742});
    EXPECT_EQ(mores, 1);
}

} // namespace
} // namespace vantri
