#include "platform/ui/UIView.h"

#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "tests/support/UITestSupport.h"

#include <utility>

namespace vantri {
namespace {

using ViewTest = testing::UITest;

TEST_F(ViewTest, FrameCentreAndBoundsFollowEachOther) {
    struct Case {
        const char* what;
        std::function<void(UIView&)> change;
        CGRect frame;
        CGPoint center;
        CGSize size;
    };
    const Case cases[] = {
        {"frame",
         [](UIView& v) { v.setFrame(CGRectMake(30, 40, 315, 70)); },
         CGRectMake(30, 40, 315, 70),
         {187.5, 75},
         {315, 70}},
        {"centre keeps size",
         [](UIView& v) {
             v.setFrame(CGRectMake(0, 0, 80, 80));
             v.setCenter({187.5, 742});
         },
         CGRectMake(147.5, 702, 80, 80),
         {187.5, 742},
         {80, 80}},
        {"bounds grow about the centre",
         [](UIView& v) {
             v.setFrame(CGRectMake(10, 10, 20, 20));
             v.setBounds(CGRectMake(0, 0, 40, 10));
         },
         CGRectMake(0, 15, 40, 10),
         {20, 20},
         {40, 10}},
        {"scale grows the frame about the centre",
         [](UIView& v) {
             v.setFrame(CGRectMake(0, 0, 80, 80));
             v.setTransform(CGAffineTransformMakeScale(1.2, 1.2));
         },
         CGRectMake(-8, -8, 96, 96),
         {40, 40},
         {80, 80}},
        {"negative sizes are made positive",
         [](UIView& v) { v.setFrame(CGRectMake(10, 10, -4, -6)); },
         CGRectMake(6, 4, 4, 6),
         {8, 7},
         {4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIView v;
        c.change(v);
        EXPECT_EQ(v.frame(), c.frame);
        EXPECT_EQ(v.center(), c.center);
        EXPECT_EQ(v.bounds().size, c.size);
    }
}

TEST_F(ViewTest, PointsConvertThroughOffsetsScrollingAndScale) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 375, 812));
    auto panel = std::make_shared<UIView>(CGRectMake(100, 200, 100, 100));
    auto inner = std::make_shared<UIView>(CGRectMake(10, 20, 40, 40));
    root->addSubview(panel);
    panel->addSubview(inner);
    EXPECT_EQ(inner->convertPointToView({0, 0}, root.get()), (CGPoint{110, 220}));
    EXPECT_EQ(inner->convertPointToView({0, 0}, nullptr), (CGPoint{110, 220}));
    EXPECT_EQ(root->convertPointToView({110, 220}, inner.get()), (CGPoint{0, 0}));
    EXPECT_EQ(inner->convertRectToView(inner->bounds(), panel.get()), inner->frame());

    // A bounds origin shifts what the subviews show, as scrolling does.
    panel->setBounds(CGRectMake(5, 5, 100, 100));
    EXPECT_EQ(inner->convertPointToView({0, 0}, root.get()), (CGPoint{105, 215}));

    // Scaled by 2 about its centre (150, 250): the panel's top left moves to (50, 150).
    panel->setBounds(CGRectMake(0, 0, 100, 100));
    panel->setTransform(CGAffineTransformMakeScale(2, 2));
    EXPECT_EQ(panel->convertPointToView({0, 0}, root.get()), (CGPoint{50, 150}));
    EXPECT_EQ(panel->convertPointFromView({50, 150}, root.get()), (CGPoint{0, 0}));
    const CGPoint back =
        root->convertPointToView(inner->convertPointToView({7, 9}, root.get()), inner.get());
    EXPECT_NEAR(back.x, 7, 1e-9);
    EXPECT_NEAR(back.y, 9, 1e-9);
}

TEST_F(ViewTest, HitTestFindsTheFrontmostInteractiveViewUnderThePoint) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 375, 812));
    auto back = UIButton::buttonWithType();
    back->setFrame(CGRectMake(100, 100, 100, 100));
    auto front = UIButton::buttonWithType();
    front->setFrame(CGRectMake(150, 150, 100, 100));
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 375, 90));
    auto image = std::make_shared<UIImageView>();
    image->setFrame(CGRectMake(0, 300, 60, 60));
    auto overhang = UIButton::buttonWithType(); // sticks out of the back button
    overhang->setFrame(CGRectMake(90, 0, 40, 40));
    root->addSubview(label);
    root->addSubview(image);
    root->addSubview(back);
    root->addSubview(front);
    back->addSubview(overhang);

    struct Case {
        CGPoint point;
        std::shared_ptr<UIView> expected;
    };
    const Case cases[] = {
        {{120, 120}, back},     {{175, 175}, front}, {{249.9, 249.9}, front},
        {{250, 250}, root},     {{10, 10}, root}, // labels ignore touches by default
        {{10, 310}, root},                        // and so do image views
        {{195, 105}, overhang},                   // inside the back button's bounds
        {{225, 105}, root},   // outside them: the overhang cannot be reached there
        {{400, 10}, nullptr}, // outside the root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.point));
        EXPECT_EQ(root->hitTest(c.point, nullptr), c.expected);
    }

    label->setUserInteractionEnabled(true);
    EXPECT_EQ(root->hitTest({10, 10}, nullptr), label);
    front->setHidden(true);
    EXPECT_EQ(root->hitTest({175, 175}, nullptr), back);
    back->setAlpha(0.005);
    EXPECT_EQ(root->hitTest({175, 175}, nullptr), root);
    back->setAlpha(1.0);
    back->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({120, 120}, nullptr), root);
    back->setUserInteractionEnabled(true);
    back->setEnabled(false); // a disabled control still takes its touches
    EXPECT_EQ(root->hitTest({120, 120}, nullptr), back);
}

TEST_F(ViewTest, SubviewsMoveBetweenSuperviewsAndNeverFormALoop) {
    auto a = std::make_shared<UIView>();
    auto b = std::make_shared<UIView>();
    auto c = std::make_shared<UIView>();
    a->addSubview(b);
    b->addSubview(c);
    c->addSubview(a); // would make a loop
    b->addSubview(b);
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(b->subviews().size(), 1u);

    a->addSubview(c); // moves c from b to a, in front of b
    EXPECT_TRUE(b->subviews().empty());
    ASSERT_EQ(a->subviews().size(), 2u);
    EXPECT_EQ(a->subviews().back(), c);
    a->bringSubviewToFront(b);
    EXPECT_EQ(a->subviews().back(), b);
    a->insertSubviewAtIndex(std::make_shared<UIView>(), 99);
    EXPECT_EQ(a->subviews().size(), 3u);

    std::weak_ptr<UIView> weak = c;
    c->removeFromSuperview();
    EXPECT_EQ(c->superview(), nullptr);
    c.reset();
    EXPECT_TRUE(weak.expired());

    // A subview outlives its superview without a dangling link.
    auto orphan = std::make_shared<UIView>();
    a->addSubview(orphan);
    a.reset();
    EXPECT_EQ(orphan->superview(), nullptr);
}

} // namespace
} // namespace vantri

namespace vantri {
namespace {

using testing::kUIStart;
using DisplayTest = testing::UITest;

// A display repaints its views only when the revision moved, so a change that does not raise it
// would leave a stale picture on screen.
TEST_F(DisplayTest, EveryChangeAPainterShowsRaisesTheRevisionAndReadingDoesNot) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 375, 812));
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 20));
    auto image = std::make_shared<UIImageView>();
    auto button = UIButton::buttonWithType();
    auto spare = std::make_shared<UIView>();
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{label, image, button}) {
        root->addSubview(v);
    }
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"label text", [&] { label->setText("12.3cm"); }},
        {"label colour", [&] { label->setTextColor(UIColor::redColor()); }},
        {"hidden", [&] { button->setHidden(true); }},
        {"alpha", [&] { image->setAlpha(0.5); }},
        {"centre",
         [&] {
             image->setCenter({10, 10});
         }},
        {"background", [&] { root->setBackgroundColor(UIColor::blackColor()); }},
        {"clips", [&] { root->setClipsToBounds(true); }},
        {"layer", [&] { root->layer().cornerRadius = 8; }},
        {"image",
         [&] {
             image->setImage(UIImage::imageWithRGBA(1, 1, {0, 0, 0, 255}));
         }},
        {"button image",
         [&] {
             button->setImage(UIImage::imageWithRGBA(1, 1, {0, 0, 0, 255}), UIControlStateNormal);
         }},
        {"control state", [&] { button->setHighlighted(true); }},
        {"added", [&] { root->addSubview(spare); }},
        {"to front", [&] { root->bringSubviewToFront(label); }},
        {"removed", [&] { spare->removeFromSuperview(); }},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = UIView::displayRevision();
        c.change();
        EXPECT_GT(UIView::displayRevision(), before) << c.what;
    }
    const std::uint64_t before = UIView::displayRevision();
    (void)root->presentation();
    (void)label->textLayout();
    (void)root->hitTest({5, 5}, nullptr);
    (void)std::as_const(*root).layer();
    // Setting what is already shown, as the screen does every frame, asks for nothing.
    button->setHighlighted(true);
    root->setHidden(false);
    label->setText("12.3cm");
    label->setTextColor(UIColor::redColor());
    image->setImage(image->image());
    button->setImage(button->imageForState(UIControlStateNormal), UIControlStateNormal);
    EXPECT_EQ(UIView::displayRevision(), before);
}

TEST_F(DisplayTest, AnimationsEndTimeIsTheLatestEndOfAnyAnimationBegun) {
    stepTo(1e6); // later than anything other tests in this process animated
    UIView a(CGRectMake(0, 0, 10, 10));
    UIView b(CGRectMake(0, 0, 10, 10));
    UIView::animateWithDuration(0.3, 0.1, UIViewAnimationOptionNone, [&] { a.setAlpha(0.0); });
    EXPECT_DOUBLE_EQ(UIView::animationsEndTime(), kUIStart + 1e6 + 0.4);
    UIView::animateWithDuration(0.1, [&] { b.setAlpha(0.0); }); // ends sooner: no change
    EXPECT_DOUBLE_EQ(UIView::animationsEndTime(), kUIStart + 1e6 + 0.4);
}

} // namespace
} // namespace vantri
