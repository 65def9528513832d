// The painted screen compared with reference pictures. After a deliberate change in what is
// drawn, scripts/accept-golden.sh copies the pictures of the last failing run over the
// references; look at them before committing.
#include "backends/paint/OverlayPainter.h"
#include "platform/ui/UIScreen.h"
#include "tests/backends/paint/ScreenMockup.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/UITestSupport.h"

#include <gtest/gtest.h>

namespace vantri {
namespace {

using testing::ScreenMockup;
using testing::UITest;

// Text and curve edges may move by a shade with another Cairo or FreeType build.
constexpr testing::GoldenTolerance kPainterTolerance{24, 0.002};

void expectMatchesGolden(const UIImage& actual, const std::string& name) {
    testing::expectMatchesGolden(actual, name, kPainterTolerance);
}

class GoldenScreenTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        UIImage::setNamedImageScale(2.0);
    }
    void TearDown() override {
        UIApplication::sharedApplication().setKeyWindow(nullptr);
        UITest::TearDown();
    }

    std::shared_ptr<UIImage> paintOverCamera(ScreenMockup& screen, double scale) {
        const auto overlay = painter.paint(*screen.window, scale);
        EXPECT_TRUE(overlay);
        const auto frame =
            testing::mockupCameraFrame(overlay->pixelWidth(), overlay->pixelHeight(), scale);
        return UIImageCompositeOver(*overlay, *frame);
    }

    OverlayPainter painter;
};

TEST_F(GoldenScreenTest, MeasuringScreenWithOpenMenuAlertAndTip) {
    ScreenMockup screen;
    screen.openMenu();
    screen.showTip();
    screen.presentAlert(false);
    stepTo(1.0); // every animation has ended
    const auto picture = paintOverCamera(screen, 2.0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 750);
    EXPECT_EQ(picture->pixelHeight(), 1624);
    expectMatchesGolden(*picture, "screen-at-rest@2x");
}

TEST_F(GoldenScreenTest, MeasuringScreenHalfwayThroughItsAnimations) {
    ScreenMockup screen;
    screen.placeButton->setEnabled(false);
    screen.indicator->setImage(UIImage::imageNamed("img_indicator_disable"));
    screen.openMenu();
    // The place button's bounce, the tip popping in and the alert fading in, all under way.
    UIView::animateWithDuration(
        0.2, 0.0, 1.0, 0.0,
        UIViewAnimationOptionCurveEaseOut | UIViewAnimationOptionAllowUserInteraction,
        [&] { screen.placeButton->setTransform(CGAffineTransformMakeScale(1.2, 1.2)); });
    screen.showTip();
    screen.presentAlert(true);
    stepTo(0.1);
    const auto picture = paintOverCamera(screen, 1.0);
    ASSERT_TRUE(picture);
    expectMatchesGolden(*picture, "screen-animating@1x");
}

// The photo-access question as the user sees it over the camera: the card with its two buttons
// side by side under a hairline, one pressed.
TEST_F(GoldenScreenTest, AlertWithTwoActions) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 360));
    auto controller = std::make_shared<UIViewController>();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    auto alert = UIAlertController::alertControllerWithTitle(
        "Allow Vantri to save photos to your Pictures folder?",
        "Snapshots are kept in “/home/user/Pictures/Vantri”. You can change your answer with "
        "“vantri privacy photos”.",
        UIAlertControllerStyleAlert);
    auto deny = UIAlertAction::actionWithTitle("Don't Allow", UIAlertActionStyleCancel);
    auto allow = UIAlertAction::actionWithTitle("Allow", UIAlertActionStyleDefault);
    alert->addAction(allow);
    alert->addAction(deny);
    controller->presentViewController(alert, true);
    stepTo(1.0);
    const auto button = alert->buttonForAction(allow);
    const CGRect f = button->convertRectToView(button->bounds(), nullptr);
    window->sendTouch({1, UITouchPhase::began, {f.midX(), f.midY()}, 0.0}); // held down
    const auto overlay = painter.paint(*window, 2.0);
    ASSERT_TRUE(overlay);
    const auto frame =
        testing::mockupCameraFrame(overlay->pixelWidth(), overlay->pixelHeight(), 2.0);
    const auto picture = UIImageCompositeOver(*overlay, *frame);
    ASSERT_TRUE(picture);
    expectMatchesGolden(*picture, "alert-two-actions@2x");
    window->sendTouch({1, UITouchPhase::cancelled, {f.midX(), f.midY()}, 0.0});
}

TEST_F(GoldenScreenTest, EveryIconOnItsButton) {
    const char* names[] = {"place_length",
                           "place_area",
                           "place_done",
                           "cancel_and_delete",
                           "cancel_back",
                           "menu_area",
                           "menu_length",
                           "menu_save",
                           "torch_on",
                           "torch_off",
                           "more_on",
                           "more_off",
                           "img_indicator_enable",
                           "img_indicator_disable"};
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 4 * 90, 4 * 90));
    window->makeKeyAndVisible();
    int i = 0;
    for (const char* name : names) {
        const auto image = UIImage::imageNamed(name);
        ASSERT_TRUE(image) << name;
        auto button = testing::mockupButton(image->width(), name);
        button->setCenter({45.0 + 90 * (i % 4), 45.0 + 90 * (i / 4)});
        window->addSubview(button);
        ++i;
    }
    const auto overlay = painter.paint(*window, 2.0);
    ASSERT_TRUE(overlay);
    // Half the sheet over a light picture, half over a dark one: the icons must read on both.
    std::vector<std::uint8_t> rgba(overlay->rgba().size());
    for (int y = 0; y < overlay->pixelHeight(); ++y) {
        for (int x = 0; x < overlay->pixelWidth(); ++x) {
            std::uint8_t* p = rgba.data() + (std::size_t(y) * overlay->pixelWidth() + x) * 4;
            const std::uint8_t v = (x + y) < overlay->pixelWidth() ? 225 : 70;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    const auto backdrop =
        UIImage::imageWithRGBA(overlay->pixelWidth(), overlay->pixelHeight(), std::move(rgba), 2.0);
    const auto picture = UIImageCompositeOver(*overlay, *backdrop);
    ASSERT_TRUE(picture);
    expectMatchesGolden(*picture, "icons@2x");
}

} // namespace
} // namespace vantri
