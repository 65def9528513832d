// The painted screen compared with reference pictures. After a deliberate change in what is
// drawn, scripts/accept-golden.sh copies the pictures of the last failing run over the
// references; look at them before committing.
#include "backends/paint/OverlayPainter.h"
#include "platform/ui/UIScreen.h"
#include "tests/backends/paint/ScreenMockup.h"
#include "tests/support/UITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace vantri {
namespace {

namespace fs = std::filesystem;
using testing::ScreenMockup;
using testing::UITest;

// A pixel differs when one of its channels is more than this far from the reference (text and
// curve edges may move by a shade with another Cairo or FreeType build) ...
constexpr int kChannelTolerance = 24;
// ... and a picture matches when at most this fraction of its pixels differ.
constexpr double kMaxDifferingFraction = 0.002;

void expectMatchesGolden(const UIImage& actual, const std::string& name) {
    const fs::path reference = fs::path(VANTRI_GOLDEN_DIR) / (name + ".png");
    const fs::path out = fs::path(VANTRI_GOLDEN_OUTPUT_DIR);
    fs::create_directories(out);
    fs::remove(out / (name + ".actual.png"));
    fs::remove(out / (name + ".diff.png"));
    const auto writeActual = [&] {
        EXPECT_TRUE(writePNGFileAtomically(actual, out / (name + ".actual.png")).message.empty());
    };

    const auto expected = UIImage::imageWithContentsOfFile(reference, actual.scale());
    if (!expected) {
        writeActual();
        ADD_FAILURE() << "no reference picture " << reference << "; what was drawn is in "
                      << out / (name + ".actual.png") << " (scripts/accept-golden.sh adopts it)";
        return;
    }
    ASSERT_EQ(expected->pixelWidth(), actual.pixelWidth()) << name;
    ASSERT_EQ(expected->pixelHeight(), actual.pixelHeight()) << name;

    const auto& a = actual.rgba();
    const auto& e = expected->rgba();
    std::vector<std::uint8_t> diff(a.size());
    std::size_t differing = 0;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 4; ++c) {
            d = std::max(d, std::abs(int(a[i + c]) - int(e[i + c])));
        }
        worst = std::max(worst, d);
        const bool off = d > kChannelTolerance;
        differing += off ? 1 : 0;
        // The reference faded to grey, with differences in red (beyond tolerance) or yellow.
        const auto grey = static_cast<std::uint8_t>((e[i] + e[i + 1] + e[i + 2]) / 12 + 40);
        diff[i] = d > 0 ? 255 : grey;
        diff[i + 1] = off ? 0 : (d > 0 ? 200 : grey);
        diff[i + 2] = d > 0 ? 0 : grey;
        diff[i + 3] = 255;
    }
    const double fraction = double(differing) / double(a.size() / 4);
    if (fraction > kMaxDifferingFraction) {
        writeActual();
        const auto diffImage = UIImage::imageWithRGBA(actual.pixelWidth(), actual.pixelHeight(),
                                                      std::move(diff), actual.scale());
        writePNGFileAtomically(*diffImage, out / (name + ".diff.png"));
        ADD_FAILURE() << name << ": " << differing << " pixels (" << fraction * 100
                      << "%) differ by more than " << kChannelTolerance << " (largest " << worst
                      << "); see " << out;
    }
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
