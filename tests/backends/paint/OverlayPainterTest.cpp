#include "backends/paint/OverlayPainter.h"

#include "platform/ui/TipBubbleView.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"
#include "tests/support/UITestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace vantri {
namespace {

using testing::UITest;
using Pixel = std::array<std::uint8_t, 4>;

constexpr UIColor kRed = UIColor::colorWithRedGreenBlueAlpha(1, 0, 0, 1);
constexpr UIColor kBlue = UIColor::colorWithRedGreenBlueAlpha(0, 0, 1, 1);

std::shared_ptr<UIImage> solidImage(int w, int h, Pixel p, double scale = 1.0) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < w * h; ++i) {
        rgba.insert(rgba.end(), p.begin(), p.end());
    }
    return UIImage::imageWithRGBA(w, h, std::move(rgba), scale);
}

std::shared_ptr<UIView> colouredView(const CGRect& frame, const UIColor& color) {
    auto view = std::make_shared<UIView>(frame);
    view->setBackgroundColor(color);
    return view;
}

// Painting a plain root of 100 x 100 points at scale 2 unless a test says otherwise.
class OverlayPainterTest : public UITest {
protected:
    std::shared_ptr<UIImage> paint(double scale = 2.0) {
        auto image = painter.paint(*root, scale, UIAnimationTime());
        EXPECT_TRUE(image);
        return image;
    }
    // The pixel under a point.
    static Pixel at(const UIImage& image, double x, double y) {
        return *image.pixelAt(static_cast<int>(x * image.scale()),
                              static_cast<int>(y * image.scale()));
    }
    // Pixels of a row (in points) whose alpha is above half, as [first, last] in points.
    static std::pair<double, double> inkedSpan(const UIImage& image, double y0, double y1) {
        int first = image.pixelWidth();
        int last = -1;
        for (int y = static_cast<int>(y0 * image.scale()); y < y1 * image.scale(); ++y) {
            for (int x = 0; x < image.pixelWidth(); ++x) {
                if ((*image.pixelAt(x, y))[3] > 40) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        return {first / image.scale(), (last + 1) / image.scale()};
    }

    std::shared_ptr<UIView> root = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    OverlayPainter painter;
};

TEST_F(OverlayPainterTest, OverlayIsTheRootsSizeTimesTheScaleAndClearWhereNothingIsDrawn) {
    for (const double scale : {1.0, 2.0, 3.0, 1.5}) {
        root->setBounds(CGRectMake(0, 0, 100.2, 50));
        const auto image = paint(scale);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), static_cast<int>(std::ceil(100.2 * scale)));
        EXPECT_EQ(image->pixelHeight(), static_cast<int>(50 * scale));
        EXPECT_DOUBLE_EQ(image->scale(), scale);
        EXPECT_EQ(at(*image, 10, 10), (Pixel{0, 0, 0, 0}));
    }
    root->setBounds(CGRectMake(0, 0, 0, 10));
    EXPECT_FALSE(painter.paint(*root, 2.0, 0.0));
    root->setBounds(CGRectMake(0, 0, 10, 10));
    EXPECT_FALSE(painter.paint(*root, 0.0, 0.0));
    EXPECT_FALSE(painter.paint(*root, NAN, 0.0));
}

TEST_F(OverlayPainterTest, BackgroundsWithRoundedCornersAlphaAndHiddenViews) {
    auto card = colouredView(CGRectMake(10, 10, 80, 40), kRed);
    card->layer().cornerRadius = 20;
    auto faded = colouredView(CGRectMake(10, 60, 30, 30), kBlue.colorWithAlphaComponent(0.5));
    faded->setAlpha(0.5);
    auto hidden = colouredView(CGRectMake(60, 60, 30, 30), kBlue);
    hidden->setHidden(true);
    root->addSubview(card);
    root->addSubview(faded);
    root->addSubview(hidden);
    const auto image = paint();
    EXPECT_EQ(at(*image, 50, 30), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(*image, 11, 30), (Pixel{255, 0, 0, 255})); // the round ends' middle
    EXPECT_EQ(at(*image, 11, 11)[3], 0);                    // cut off by the corner
    EXPECT_EQ(at(*image, 88.5, 48.5)[3], 0);
    const Pixel f = at(*image, 25, 75);
    EXPECT_EQ(f[2], 255);
    EXPECT_NEAR(f[3], 64, 1); // the colour's alpha times the view's
    EXPECT_EQ(at(*image, 75, 75)[3], 0);
}

// The overlay goes over the AR view's picture: what lies beneath the view (the window's own
// background) must not cover that picture, and what lies above it shows over it.
TEST_F(OverlayPainterTest, AContentHostLeavesItsAreaClearForThePictureBeneath) {
    struct Host : UIView {
        using UIView::UIView;
        bool isRenderedContentHost() const override { return true; }
    };
    root->setBackgroundColor(kBlue);
    auto host = std::make_shared<Host>(CGRectMake(0, 0, 100, 80));
    host->setBackgroundColor(kRed);
    root->addSubview(host);
    root->addSubview(colouredView(CGRectMake(40, 40, 20, 20), kRed));
    const auto image = paint();
    EXPECT_EQ(at(*image, 10, 10), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(at(*image, 50, 50), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(*image, 10, 90), (Pixel{0, 0, 255, 255})); // below the host, none of its area
}

TEST_F(OverlayPainterTest, ClipsToBoundsCutsSubviewsOnlyWhereAsked) {
    auto clipping = colouredView(CGRectMake(0, 0, 50, 50), kBlue);
    clipping->setClipsToBounds(true);
    clipping->addSubview(colouredView(CGRectMake(25, 25, 50, 10), kRed));
    auto open = std::make_shared<UIView>(CGRectMake(0, 60, 50, 30));
    open->addSubview(colouredView(CGRectMake(25, 5, 50, 10), kRed));
    root->addSubview(clipping);
    root->addSubview(open);
    const auto image = paint();
    EXPECT_EQ(at(*image, 40, 30), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(*image, 60, 30)[3], 0);
    EXPECT_EQ(at(*image, 60, 70), (Pixel{255, 0, 0, 255}));
}

TEST_F(OverlayPainterTest, ViewsAreDrawnWhereTheirAnimationsHaveGot) {
    auto moving = colouredView(CGRectMake(0, 0, 10, 10), kRed);
    root->addSubview(moving);
    UIView::animateWithDuration(1.0, 0.0, UIViewAnimationOptionCurveLinear, [&] {
        moving->setCenter({85, 5});
    });
    EXPECT_EQ(moving->center(), (CGPoint{85, 5})); // the model is there at once
    const double start = UIAnimationTime();
    const auto begin = painter.paint(*root, 1.0, start);
    const auto half = painter.paint(*root, 1.0, start + 0.5);
    const auto end = painter.paint(*root, 1.0, start + 2.0);
    EXPECT_EQ(inkedSpan(*begin, 0, 10), (std::pair{0.0, 10.0}));
    EXPECT_EQ(inkedSpan(*half, 0, 10), (std::pair{40.0, 50.0}));
    EXPECT_EQ(inkedSpan(*end, 0, 10), (std::pair{80.0, 90.0}));
}

TEST_F(OverlayPainterTest, TransformsScaleAboutTheCentreAndNestedAlphaFadesAsAWhole) {
    auto grown = colouredView(CGRectMake(20, 0, 20, 20), kRed);
    grown->setTransform(CGAffineTransformMakeScale(1.5, 1.5));
    auto collapsed = colouredView(CGRectMake(60, 0, 20, 20), kRed);
    collapsed->setTransform(CGAffineTransformMakeScale(0, 0));
    auto group = std::make_shared<UIView>(CGRectMake(0, 50, 100, 50));
    group->setAlpha(0.5);
    group->addSubview(colouredView(CGRectMake(0, 0, 60, 50), kRed));
    group->addSubview(colouredView(CGRectMake(40, 0, 60, 50), kBlue));
    root->addSubview(grown);
    root->addSubview(collapsed);
    root->addSubview(group);
    const auto image = paint(1.0);
    EXPECT_EQ(inkedSpan(*image, 0, 20), (std::pair{15.0, 45.0}));
    // Where the two children overlap, only the front one shows, at half strength.
    const Pixel overlap = at(*image, 50, 75);
    EXPECT_EQ(overlap[0], 0);
    EXPECT_EQ(overlap[2], 255);
    EXPECT_NEAR(overlap[3], 128, 1);
    EXPECT_NEAR(at(*image, 10, 75)[3], 128, 1);
}

TEST_F(OverlayPainterTest, BadGeometryDrawsNothingOfThatViewAndSparesTheRest) {
    auto broken = colouredView(CGRectMake(0, 0, 10, 10), kRed);
    broken->setCenter({NAN, 5});
    root->addSubview(broken);
    root->addSubview(colouredView(CGRectMake(50, 50, 10, 10), kBlue));
    const auto image = paint(1.0);
    EXPECT_EQ(at(*image, 55, 55), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(inkedSpan(*image, 0, 10).second, 0.0);
}

TEST_F(OverlayPainterTest, LabelInkLiesWhereTheTextLayoutPutItInBothFonts) {
    root->setBounds(CGRectMake(0, 0, 300, 100));
    auto label = std::make_shared<UILabel>(CGRectMake(10, 10, 280, 80));
    label->setTextAlignment(NSTextAlignmentCenter);
    NSMutableAttributedString text("88.4", {UIFont::boldSystemFontOfSize(60), kRed});
    text.appendAttributedString(NSAttributedString("cm", {UIFont::systemFontOfSize(20), kBlue}));
    label->setAttributedText(text);
    root->addSubview(label);
    const auto image = paint();

    const UITextLayout& layout = label->textLayout();
    ASSERT_EQ(layout.lines.size(), 1u);
    const UITextLine& line = layout.lines[0];
    ASSERT_EQ(line.segments.size(), 2u);
    const double top = 10 + label->textTop();
    const auto [left, right] = inkedSpan(*image, top, top + line.height);
    // Glyphs sit within their advance boxes, give or take a side bearing.
    EXPECT_NEAR(left, 10 + line.x, 6);
    EXPECT_NEAR(right, 10 + line.x + line.width, 4);
    EXPECT_GT(right - left, line.width - 10);

    // The number is red and tall, the unit blue and small, both on one baseline.
    const double unitX = 10 + line.x + line.segments[1].x;
    int redRows = 0;
    int blueRows = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
        bool red = false, blue = false;
        for (int x = 0; x < image->pixelWidth(); ++x) {
            const Pixel p = *image->pixelAt(x, y);
            red |= p[3] > 128 && p[0] > 200 && x < unitX * 2;
            blue |= p[3] > 128 && p[2] > 200 && x >= unitX * 2;
        }
        redRows += red;
        blueRows += blue;
    }
    EXPECT_GT(redRows, 2 * 40);
    EXPECT_GT(blueRows, 2 * 8);
    EXPECT_LT(blueRows, redRows / 2);
}

TEST_F(OverlayPainterTest, ButtonsShowTheImageOfTheirStateCentredAndShrunkToFit) {
    auto button = UIButton::buttonWithType();
    button->setFrame(CGRectMake(0, 0, 40, 40));
    button->setImage(solidImage(20, 20, {255, 0, 0, 255}, 2.0), UIControlStateNormal);
    button->setImage(solidImage(20, 20, {0, 0, 255, 255}, 2.0), UIControlStateDisabled);
    auto big = UIButton::buttonWithType();
    big->setFrame(CGRectMake(50, 0, 20, 40));
    big->setImage(solidImage(40, 40, {0, 255, 0, 255}), UIControlStateNormal);
    root->addSubview(button);
    root->addSubview(big);

    auto image = paint();
    EXPECT_EQ(inkedSpan(*image, 0, 40), (std::pair{15.0, 70.0}));
    EXPECT_EQ(at(*image, 20, 20), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(*image, 14.5, 20)[3], 0); // a 10-point image in a 40-point button
    EXPECT_EQ(at(*image, 60, 11)[3], 255); // the 40-point image fits the 20-point width
    EXPECT_EQ(at(*image, 60, 9)[3], 0);

    button->setEnabled(false);
    image = paint();
    EXPECT_EQ(at(*image, 20, 20), (Pixel{0, 0, 255, 255}));
}

TEST_F(OverlayPainterTest, ImageViewsFollowTheirContentMode) {
    auto view = std::make_shared<UIImageView>(solidImage(20, 10, {0, 255, 0, 255}));
    view->setFrame(CGRectMake(0, 0, 40, 40));
    view->setContentMode(UIViewContentModeScaleAspectFit);
    root->addSubview(view);
    const auto image = paint();
    EXPECT_EQ(at(*image, 20, 20), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(at(*image, 20, 9)[3], 0);
    EXPECT_EQ(at(*image, 20, 11)[3], 255);
    EXPECT_EQ(at(*image, 20, 31)[3], 0);
}

TEST_F(OverlayPainterTest, PreparedImagesAreForgottenWithTheImage) {
    auto view = std::make_shared<UIImageView>(solidImage(4, 4, {0, 255, 0, 255}));
    root->addSubview(view);
    paint();
    EXPECT_EQ(painter.cachedImageCount(), 1u);
    view->setImage(solidImage(4, 4, {255, 0, 0, 255}));
    const auto image = paint();
    EXPECT_EQ(at(*image, 1, 1), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(painter.cachedImageCount(), 1u);
}

TEST_F(OverlayPainterTest, TipBubbleHasItsColourArrowTextAndAShadowBelowRight) {
    root->setBounds(CGRectMake(0, 0, 300, 200));
    auto tip = std::make_shared<TipBubbleView>();
    tip->bubbleColor = kBlue;
    tip->textColor = UIColor::whiteColor();
    tip->cornerRadius = 12;
    tip->font = UIFont::boldSystemFontOfSize(18);
    tip->shadowRadius = 7;
    tip->shadowOpacity = 0.5f;
    tip->shadowOffset = {3, 5};
    tip->arrowSize = {15, 8};
    tip->show("Tap to change unit", TipDirection::down, 250, root, CGRectMake(50, 10, 200, 40));
    stepTo(1.0);
    const auto image = paint();

    const CGRect bubble = tip->convertRectToView(tip->bubbleRect(), root.get());
    const CGPoint arrowTip = tip->convertPointToView(tip->arrowPoints()[0], root.get());
    // Bubble colour near its left edge, white text in the middle.
    EXPECT_EQ(at(*image, bubble.minX() + 4, bubble.midY()), (Pixel{0, 0, 255, 255}));
    const CGRect text = tip->convertRectToView(tip->textRect(), root.get());
    int white = 0;
    for (double x = text.minX(); x < text.maxX(); x += 0.5) {
        const Pixel p = at(*image, x, text.midY());
        white += p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
    EXPECT_GT(white, 10);
    // The arrow: coloured just below its tip, clear beside it.
    EXPECT_EQ(at(*image, arrowTip.x, arrowTip.y + 5)[2], 255);
    const Pixel beside = at(*image, arrowTip.x + 10, arrowTip.y + 2);
    EXPECT_EQ(beside[2], 0);
    EXPECT_LT(beside[3], 8);
    // The shadow falls below and to the right, softly.
    const Pixel below = at(*image, bubble.midX(), bubble.maxY() + 3);
    EXPECT_GT(below[3], 20);
    EXPECT_LT(below[3], 128);
    EXPECT_LT(below[2], 40);
    EXPECT_LT(at(*image, bubble.minX() - 4, bubble.midY())[3], 8);
}

TEST_F(OverlayPainterTest, AlertIsACentredCardOverADimmedScreen) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 812));
    auto controller = std::make_shared<UIViewController>();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    auto alert = UIAlertController::alertControllerWithTitle(
        "Saved", "The picture is in your photos.", UIAlertControllerStyleAlert);
    controller->presentViewController(alert, false);
    runQueue();
    const auto image = painter.paint(*window, 1.0, UIAnimationTime());
    ASSERT_TRUE(image);
    const CGRect card = alert->cardView()->convertRectToView(alert->cardView()->bounds(), nullptr);
    EXPECT_NEAR(card.midX(), 187.5, 1);
    EXPECT_NEAR(card.midY(), 406, 1);
    const Pixel corner = at(*image, card.minX() + 2, card.maxY() - 4);
    EXPECT_LT(corner[3], 200); // the rounded corner shows the dimmed backdrop
    const Pixel inside = at(*image, card.minX() + 4, card.midY());
    EXPECT_GT(inside[3], 240);
    EXPECT_GT(inside[0], 240);
    const Pixel dimmed = at(*image, 10, 10);
    EXPECT_NEAR(dimmed[3], 51, 1);
    EXPECT_EQ(dimmed[0], 0);
    // The title is drawn in the card.
    const auto [left, right] = inkedSpan(*image, 0, 0); // nothing in an empty band
    EXPECT_GT(left, right);
    const CGRect title =
        alert->titleLabel()->convertRectToView(alert->titleLabel()->bounds(), nullptr);
    int dark = 0;
    for (double x = title.minX(); x < title.maxX(); x += 1) {
        dark += at(*image, x, title.midY())[0] < 100;
    }
    EXPECT_GT(dark, 5);
    UIApplication::sharedApplication().setKeyWindow(nullptr);
}

TEST_F(OverlayPainterTest, PaintingOverAFrameEqualsCompositingThePaintedOverlay) {
    auto card = colouredView(CGRectMake(10, 10, 60, 60), kRed.colorWithAlphaComponent(0.6));
    card->layer().cornerRadius = 15;
    card->addSubview(colouredView(CGRectMake(20, 20, 60, 20), kBlue));
    root->addSubview(card);
    for (const std::uint8_t frameAlpha : {255, 100}) {
        const auto frame = solidImage(200, 200, {40, 200, 90, frameAlpha}, 2.0);
        const auto over = painter.paintOver(*frame, *root, UIAnimationTime());
        const auto reference = UIImageCompositeOver(*paint(), *frame);
        ASSERT_TRUE(over && reference);
        int worst = 0;
        for (std::size_t i = 0; i < over->rgba().size(); ++i) {
            worst = std::max(worst, std::abs(int(over->rgba()[i]) - int(reference->rgba()[i])));
        }
        EXPECT_LE(worst, 2) << "frame alpha " << int(frameAlpha);
        if (frameAlpha == 255) {
            const Pixel p = at(*over, 15, 40); // 60 % red over the frame's green
            EXPECT_NEAR(p[0], 255 * 0.6 + 40 * 0.4, 2);
            EXPECT_NEAR(p[1], 200 * 0.4, 2);
            EXPECT_NEAR(p[2], 90 * 0.4, 2);
            EXPECT_EQ(p[3], 255);
        }
    }
    EXPECT_FALSE(painter.paintOver(*solidImage(100, 100, {}, 2.0), *root, UIAnimationTime()));
}

struct CompositeCase {
    const char* name;
    Pixel overlay;
    Pixel frame;
    Pixel expected;
};

TEST(UIImageCompositeOver, StraightAlphaOver) {
    const CompositeCase cases[] = {
        {"clear overlay keeps the frame", {9, 9, 9, 0}, {10, 20, 30, 255}, {10, 20, 30, 255}},
        {"opaque overlay replaces it", {200, 100, 50, 255}, {10, 20, 30, 255}, {200, 100, 50, 255}},
        {"half over opaque", {255, 0, 0, 128}, {0, 0, 255, 255}, {128, 0, 127, 255}},
        {"half over clear", {255, 0, 0, 128}, {0, 255, 0, 0}, {255, 0, 0, 128}},
        {"half over half", {255, 0, 0, 128}, {0, 0, 255, 128}, {170, 0, 85, 192}},
    };
    for (const auto& c : cases) {
        const auto out =
            UIImageCompositeOver(*solidImage(1, 1, c.overlay), *solidImage(1, 1, c.frame));
        ASSERT_TRUE(out) << c.name;
        const Pixel p = *out->pixelAt(0, 0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(p[i], c.expected[i], 1) << c.name << " channel " << i;
        }
    }
    EXPECT_FALSE(UIImageCompositeOver(*solidImage(2, 1, {}), *solidImage(1, 2, {})));
    const auto kept = UIImageCompositeOver(*solidImage(2, 2, {}, 1.0), *solidImage(2, 2, {}, 3.0));
    EXPECT_DOUBLE_EQ(kept->scale(), 3.0);
}

} // namespace
} // namespace vantri
