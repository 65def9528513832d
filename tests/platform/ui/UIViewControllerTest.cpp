#include "platform/ui/UIViewController.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/UIAlertController.h"
#include "tests/support/UITestSupport.h"

#include <string>
#include <vector>

namespace vantri {
namespace {

using testing::kUIStart;

class Recorder : public UIViewController {
public:
    explicit Recorder(std::vector<std::string>& log, std::string name)
        : log_(log), name_(std::move(name)) {}
    void viewDidLoad() override { log_.push_back(name_ + " didLoad"); }
    void viewWillAppear(bool) override { log_.push_back(name_ + " willAppear"); }
    void viewDidAppear(bool) override { log_.push_back(name_ + " didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back(name_ + " willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back(name_ + " didDisappear"); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

class ControllerTest : public testing::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        screen = std::make_shared<Recorder>(log, "screen");
        window->setRootViewController(screen);
    }
    bool inWindow(const std::shared_ptr<UIViewController>& c) const {
        return c->isViewLoaded() && c->view()->superview().get() == window.get();
    }
    static std::shared_ptr<UIAlertController> alert(const char* title) {
        return UIAlertController::alertControllerWithTitle(title, std::nullopt,
                                                           UIAlertControllerStyleAlert);
    }

    std::vector<std::string> log;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    std::shared_ptr<Recorder> screen;
};

TEST_F(ControllerTest, TheRootAppearsWhenItsWindowIsShownAndDidAppearWaitsForTheQueue) {
    EXPECT_EQ(log, (std::vector<std::string>{"screen didLoad"})); // the view is made at once
    EXPECT_TRUE(window->isHidden());
    window->makeKeyAndVisible();
    EXPECT_EQ(log.back(), "screen willAppear");
    runQueue();
    EXPECT_EQ(log.back(), "screen didAppear");
    EXPECT_EQ(screen->view()->frame(), window->bounds());
    window->makeKeyAndVisible(); // already shown: no second appearance
    runQueue();
    EXPECT_EQ(log.size(), 3u);
    EXPECT_FALSE(screen->prefersStatusBarHidden());

    auto next = std::make_shared<Recorder>(log, "next");
    window->setRootViewController(next);
    runQueue();
    EXPECT_EQ(log,
              (std::vector<std::string>{"screen didLoad", "screen willAppear", "screen didAppear",
                                        "screen willDisappear", "next didLoad", "next willAppear",
                                        "screen didDisappear", "next didAppear"}));
    EXPECT_FALSE(inWindow(screen));
}

TEST_F(ControllerTest, PresentingAnAlertFadesItInOverTheScreen) {
    window->makeKeyAndVisible();
    runQueue();
    auto message = alert("Moving too fast");
    int completed = 0;
    screen->presentViewController(message, true, [&] { ++completed; });
    EXPECT_EQ(screen->presentedViewController(), message);
    EXPECT_EQ(message->presentingViewController(), screen);
    EXPECT_EQ(window->subviews().back(), message->view()); // above the screen
    EXPECT_EQ(message->view()->alpha(), 1.0);
    EXPECT_EQ(message->view()->presentation(kUIStart).alpha, 0.0);
    EXPECT_GT(message->cardView()->presentation(kUIStart).transform.a, 1.0); // settles in
    stepTo(0.24);
    EXPECT_EQ(completed, 0);
    stepTo(0.25);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(message->cardView()->presentation().transform, CGAffineTransformIdentity);
}

TEST_F(ControllerTest, ReplacingAnAlertRemovesTheOldOneAtOnceAndTheTimerDismissesTheNew) {
    window->makeKeyAndVisible();
    auto first = alert("first");
    auto second = alert("second");
    screen->presentViewController(first, true);
    stepTo(1.0);
    // As a second message within the display time does: the first goes without animation.
    first->dismissViewControllerAnimated(false);
    EXPECT_FALSE(inWindow(first));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    screen->presentViewController(second, true);
    EXPECT_EQ(screen->presentedViewController(), second);
    MainQueue::main().after(3.0, [&] { second->dismissViewControllerAnimated(true); });
    stepTo(3.99);
    EXPECT_TRUE(inWindow(second));
    stepTo(4.0);
    EXPECT_EQ(screen->presentedViewController(), nullptr); // at once
    EXPECT_TRUE(inWindow(second));                         // still fading
    EXPECT_LT(second->view()->presentation(kUIStart + 4.1).alpha, 1.0);
    stepTo(4.2);
    EXPECT_FALSE(inWindow(second));
    EXPECT_FALSE(inWindow(first));
}

TEST_F(ControllerTest, RefusedPresentationsChangeNothing) {
    auto a = alert("a");
    screen->presentViewController(a, false); // the window holds the screen, hidden or not
    EXPECT_EQ(screen->presentedViewController(), a);
    int completed = 0;
    screen->presentViewController(alert("b"), true, [&] { ++completed; }); // already presenting
    screen->presentViewController(nullptr, false);
    screen->presentViewController(screen, false);
    auto loose = std::make_shared<UIViewController>(); // its view is in no window
    loose->presentViewController(alert("c"), false, [&] { ++completed; });
    auto elsewhere = std::make_shared<UIViewController>();
    window->addSubview(elsewhere->view());
    elsewhere->presentViewController(a, false, [&] { ++completed; }); // a is taken
    runQueue();
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(screen->presentedViewController(), a);
    EXPECT_EQ(loose->presentedViewController(), nullptr);
    EXPECT_EQ(elsewhere->presentedViewController(), nullptr);
}

TEST_F(ControllerTest, DismissingAPresenterTakesDownWhatItsPresentedOnePresents) {
    window->makeKeyAndVisible();
    auto middle = std::make_shared<Recorder>(log, "middle");
    auto top = alert("top");
    screen->presentViewController(middle, false);
    middle->presentViewController(top, false);
    runQueue();
    log.clear();
    bool done = false;
    top->dismissViewControllerAnimated(false); // asks its presenter, middle
    EXPECT_EQ(middle->presentedViewController(), nullptr);
    middle->presentViewController(top, false);
    screen->dismissViewControllerAnimated(false, [&] { done = true; });
    runQueue();
    EXPECT_TRUE(done);
    EXPECT_FALSE(inWindow(middle));
    EXPECT_FALSE(inWindow(top));
    EXPECT_EQ(log, (std::vector<std::string>{"middle willDisappear", "middle didDisappear"}));
    EXPECT_NO_FATAL_FAILURE(screen->dismissViewControllerAnimated(true)); // nothing left
}

TEST_F(ControllerTest, AnAlertIsACentredCardWithItsTexts) {
    auto both = UIAlertController::alertControllerWithTitle(
        "Could not save the picture", "Allow access to Photos to save pictures",
        UIAlertControllerStyleAlert);
    both->view()->setFrame(CGRectMake(0, 0, 375, 812));
    const CGRect card = both->cardView()->frame();
    EXPECT_EQ(card.size.width, UIAlertController::kCardWidth);
    EXPECT_NEAR(card.midX(), 187.5, 0.5);
    EXPECT_NEAR(card.midY(), 406, 0.5);
    EXPECT_EQ(both->titleLabel()->text(), "Could not save the picture");
    EXPECT_TRUE(both->titleLabel()->font().isBold());
    EXPECT_FALSE(both->messageLabel()->isHidden());
    EXPECT_LT(both->titleLabel()->frame().maxY(), both->messageLabel()->frame().minY());
    // A long title wraps inside the card rather than being cut.
    EXPECT_GE(both->titleLabel()->textLayout().lines.size(), 1u);
    EXPECT_FALSE(both->titleLabel()->textLayout().truncated);
    EXPECT_GE(both->messageLabel()->textLayout().lines.size(), 1u);
    EXPECT_FALSE(both->messageLabel()->textLayout().truncated);

    auto titleOnly = alert("Saved to Photos");
    titleOnly->view()->setFrame(CGRectMake(0, 0, 375, 812));
    EXPECT_TRUE(titleOnly->messageLabel()->isHidden());
    EXPECT_LT(titleOnly->cardView()->frame().height(), card.height());
    EXPECT_EQ(titleOnly->message(), std::nullopt);
    EXPECT_EQ(titleOnly->preferredStyle(), UIAlertControllerStyleAlert);
}

TEST_F(ControllerTest, ContainersShowAndForwardAppearanceToTheirVisibleChild) {
    auto first = std::make_shared<Recorder>(log, "first");
    auto second = std::make_shared<Recorder>(log, "second");
    auto nav = UINavigationController::navigationControllerWithRootViewController(first);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    runQueue();
    log.clear();
    nav->pushViewController(second, false);
    runQueue();
    EXPECT_EQ(nav->topViewController(), second);
    EXPECT_EQ(second->parentViewController(), nav);
    EXPECT_EQ(
        log, (std::vector<std::string>{"first willDisappear", "second didLoad", "second willAppear",
                                       "first didDisappear", "second didAppear"}));
    EXPECT_EQ(nav->popViewControllerAnimated(false), second);
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr); // the root stays
    EXPECT_EQ(nav->visibleViewController(), first);
    EXPECT_EQ(first->view()->superview(), nav->view());

    auto tabs = std::make_shared<UITabBarController>();
    EXPECT_EQ(tabs->selectedViewController(), nullptr);
    auto a = std::make_shared<UIViewController>();
    auto b = std::make_shared<UIViewController>();
    tabs->setViewControllers({a, b});
    EXPECT_EQ(tabs->selectedViewController(), a);
    tabs->setSelectedIndex(1);
    tabs->setSelectedIndex(7);
    EXPECT_EQ(tabs->selectedViewController(), b);
    EXPECT_EQ(b->view()->superview(), tabs->view());
    EXPECT_EQ(a->view()->superview(), nullptr);
}

} // namespace
} // namespace vantri
