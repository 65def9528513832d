#include "platform/quartzcore/CAMediaTimingFunction.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIView.h"
#include "tests/support/UITestSupport.h"

#include <optional>

namespace vantri {
namespace {

using testing::kUIStart;
using AnimationTest = testing::UITest;

double curve(CAMediaTimingFunctionName name, double f) {
    return CAMediaTimingFunction::functionWithName(name).evaluate(f);
}

TEST_F(AnimationTest, ModelChangesAtOncePresentationFollowsTheCurve) {
    struct Case {
        const char* what;
        UIViewAnimationOptions options;
        CAMediaTimingFunctionName name;
    };
    const Case cases[] = {
        {"ease out", UIViewAnimationOptionCurveEaseOut, kCAMediaTimingFunctionEaseOut},
        {"ease in", UIViewAnimationOptionCurveEaseIn, kCAMediaTimingFunctionEaseIn},
        {"default", UIViewAnimationOptionNone, kCAMediaTimingFunctionEaseInEaseOut},
        {"linear", UIViewAnimationOptionCurveLinear, kCAMediaTimingFunctionLinear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIView v(CGRectMake(0, 0, 50, 50)); // centre (25, 25)
        UIView::animateWithDuration(0.2, 0.0, c.options, [&] {
            v.setCenter({25, -175});
            v.setAlpha(0.0);
        });
        EXPECT_EQ(v.center(), (CGPoint{25, -175}));
        EXPECT_EQ(v.alpha(), 0.0);
        EXPECT_EQ(v.presentation(kUIStart).center, (CGPoint{25, 25}));
        for (double f : {0.25, 0.5, 0.75}) {
            const UIViewPresentation p = v.presentation(kUIStart + 0.2 * f);
            EXPECT_NEAR(p.center.y, 25 - 200 * curve(c.name, f), 1e-9) << f;
            EXPECT_NEAR(p.alpha, 1 - curve(c.name, f), 1e-9) << f;
        }
        EXPECT_EQ(v.presentation(kUIStart + 0.2).center, (CGPoint{25, -175}));
        EXPECT_FALSE(v.isAnimating(kUIStart + 0.2));
    }
}

TEST_F(AnimationTest, DelayHoldsTheOldValueAndCompletionWaitsForTheEnd) {
    UIView v(CGRectMake(0, 0, 10, 10));
    std::optional<bool> finished;
    UIView::animateWithDuration(
        0.3, 0.1, UIViewAnimationOptionCurveLinear, [&] { v.setAlpha(0.4); },
        [&](bool f) { finished = f; });
    EXPECT_EQ(v.presentation(kUIStart + 0.05).alpha, 1.0);
    EXPECT_NEAR(v.presentation(kUIStart + 0.25).alpha, 0.7, 1e-9);
    runQueue();
    EXPECT_FALSE(finished); // never inside the call
    stepTo(0.399);
    EXPECT_FALSE(finished);
    stepTo(0.4);
    EXPECT_EQ(finished, true);
}

TEST_F(AnimationTest, ALaterChangeStartsFromWhatIsShownAndCutsTheFirstShort) {
    UIView v(CGRectMake(0, 0, 10, 10));
    std::optional<bool> first;
    std::optional<bool> second;
    UIView::animateWithDuration(
        0.2, 0.0, UIViewAnimationOptionCurveLinear,
        [&] {
            v.setCenter({105, 5});
        },
        [&](bool f) { first = f; });
    stepTo(0.1); // shown at x = 55
    UIView::animateWithDuration(
        0.2, 0.0, UIViewAnimationOptionCurveLinear,
        [&] {
            v.setCenter({5, 5});
        },
        [&](bool f) { second = f; });
    EXPECT_NEAR(v.presentation(kUIStart + 0.1).center.x, 55, 1e-9);
    EXPECT_NEAR(v.presentation(kUIStart + 0.2).center.x, 30, 1e-9);
    runQueue();
    EXPECT_EQ(first, false);
    stepTo(0.3);
    EXPECT_EQ(second, true);

    // An unanimated change ends what runs at once, on the new value.
    std::optional<bool> third;
    UIView::animateWithDuration(
        1.0, [&] { v.setAlpha(0.0); }, [&](bool f) { third = f; });
    v.setAlpha(0.5);
    EXPECT_EQ(v.presentation(kUIStart + 0.4).alpha, 0.5);
    runQueue();
    EXPECT_EQ(third, false);
}

TEST_F(AnimationTest, NothingToAnimateOrZeroDurationCompletesOnTheNextTurn) {
    UIView v;
    int completions = 0;
    UIView::animateWithDuration(
        0.5, [] {}, [&](bool f) { completions += f; });
    UIView::animateWithDuration(
        0.0, [&] { v.setAlpha(0.3); }, [&](bool f) { completions += f; });
    EXPECT_EQ(v.presentation(kUIStart).alpha, 0.3);
    EXPECT_EQ(completions, 0);
    runQueue();
    EXPECT_EQ(completions, 2);
}

TEST_F(AnimationTest, SpringsSettleAtTheEndAndOvershootOnlyWhenUnderdamped) {
    const auto track = [](double damping, double velocity) {
        auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
        UIView::animateWithDuration(0.2, 0.0, damping, velocity, UIViewAnimationOptionNone,
                                    [&] { v->setTransform(CGAffineTransformMakeScale(1.2, 1.2)); });
        return v;
    };
    const auto critical = track(1.0, 0.0);
    const auto bouncy = track(0.3, 0.0);
    const auto flung = track(1.0, 100.0);
    double previous = 1.0;
    double bouncyMax = 1.0;
    double flungMax = 1.0;
    for (int i = 1; i <= 40; ++i) {
        const double t = kUIStart + 0.2 * i / 40.0;
        const double a = critical->presentation(t).transform.a;
        EXPECT_GE(a, previous - 1e-12) << "critical damping never turns back";
        EXPECT_LE(a, 1.2 + 1e-12);
        previous = a;
        bouncyMax = std::max(bouncyMax, bouncy->presentation(t).transform.a);
        flungMax = std::max(flungMax, flung->presentation(t).transform.a);
    }
    EXPECT_GT(critical->presentation(kUIStart + 0.1).transform.a, 1.15); // mostly there by half
    EXPECT_NEAR(critical->presentation(kUIStart + 0.199).transform.a, 1.2, 0.002);
    EXPECT_GT(bouncyMax, 1.25);
    EXPECT_GT(flungMax, 1.2); // a fast start carries it past the target
    EXPECT_EQ(bouncy->presentation(kUIStart + 0.2).transform, CGAffineTransformMakeScale(1.2, 1.2));
}

TEST_F(AnimationTest, AnimatingViewsTakeTouchesOnlyWhenAllowed) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
    auto plain = UIButton::buttonWithType();
    plain->setFrame(CGRectMake(0, 0, 100, 100));
    auto allowed = UIButton::buttonWithType();
    allowed->setFrame(CGRectMake(100, 0, 100, 100));
    root->addSubview(plain);
    root->addSubview(allowed);
    UIView::animateWithDuration(0.2, 0.0, UIViewAnimationOptionCurveEaseOut,
                                [&] { plain->setAlpha(0.9); });
    UIView::animateWithDuration(0.2, 0.0, UIViewAnimationOptionAllowUserInteraction,
                                [&] { allowed->setAlpha(0.9); });
    EXPECT_EQ(root->hitTest({50, 50}, nullptr), root);
    EXPECT_EQ(root->hitTest({150, 50}, nullptr), allowed);
    stepTo(0.2);
    EXPECT_EQ(root->hitTest({50, 50}, nullptr), plain);
}

TEST_F(AnimationTest, PerformWithoutAnimationWinsInsideABlock) {
    UIView v;
    UIView::animateWithDuration(1.0, [&] {
        UIView::performWithoutAnimation([&] { v.setAlpha(0.2); });
        v.setCenter({10, 10});
    });
    EXPECT_EQ(v.presentation(kUIStart + 0.5).alpha, 0.2);
    EXPECT_NE(v.presentation(kUIStart + 0.5).center, (CGPoint{10, 10}));
}

} // namespace
} // namespace vantri
