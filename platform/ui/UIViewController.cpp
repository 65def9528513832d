/*
 * Manages controller views and their life cycles. A controller's view is created on first use.
 * Appearance callbacks come in begin/end pairs and pass down to a container's current child. A
 * presentation links the two controllers, adds the presented view over the whole window, makes it
 * take every touch, and begins its appearance. Its end and completion then run from an animation
 * completion or from the next main-queue turn. Dismissal reverses these steps, and a generation
 * counter stops a late dismissal from removing the view of a newer presentation. The navigation
 * and tab containers swap one child view at a time through swapChild.
 */
#include "platform/ui/UIViewController.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>
#include <iostream>
#include <string_view>

namespace vantri {

namespace {

// These are fade durations in seconds, for presenting and for dismissing.
constexpr double kPresentDuration = 0.25;
constexpr double kDismissDuration = 0.2;

// A refusal is only logged; the caller's completion is never run.
void refuse(std::string_view why) {
    std::cerr << "ui: cannot present a view controller: " << why << '\n';
}

// "Did" callbacks wait for the main queue, so they never run inside the call that caused them.
void afterThisTurn(std::function<void()> block) {
    MainQueue::main().async(std::move(block));
}

// A presented view's end: it stops taking the window's touches as it leaves.
void leaveWindow(const std::shared_ptr<UIView>& view) {
    // The touch grab is released only when the view is a direct subview of its window, which is
    // where presentViewController puts it.
    if (UIWindow* window = view->window(); window && view->superviewPointer() == window) {
        window->setTakesAllTouches(view, false);
    }
    view->removeFromSuperview();
}

} // namespace

const std::shared_ptr<UIView>& UIViewController::view() {
    // If an overriding loadView leaves view_ null, a plain screen-sized view is used instead.
    // viewDidLoad runs once, after whichever view results.
    if (!view_) {
        loadView();
        if (!view_) {
            view_ = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
        }
        viewDidLoad();
    }
    return view_;
}

void UIViewController::loadView() {
    view_ = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
}

void UIViewController::beginAppearanceTransition(bool appearing, bool animated) {
    // Repeated calls are ignored. During a transition the call is compared with that transition's
    // direction; otherwise it is compared with the settled state. For example, begin(false) in the
    // middle of an appearance reverses it, while a second begin(true) does nothing.
    if (inTransition_ ? transitionAppearing_ == appearing : appearing_ == appearing) {
        return;
    }
    // The view is loaded before any will-callback, so overrides can rely on it existing.
    view();
    inTransition_ = true;
    transitionAppearing_ = appearing;
    transitionAnimated_ = animated;
    appearing_ = appearing;
    if (appearing) {
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
    // Containers pass the same change to their shown child, which recurses in turn.
    if (const auto child = childForAppearance()) {
        child->beginAppearanceTransition(appearing, animated);
    }
}

void UIViewController::endAppearanceTransition() {
    // An end without a matching begin does nothing, so a late end after a reversal has already
    // been handled stays harmless.
    if (!inTransition_) {
        return;
    }
    inTransition_ = false;
    if (transitionAppearing_) {
        viewDidAppear(transitionAnimated_);
    } else {
        viewDidDisappear(transitionAnimated_);
    }
    if (const auto child = childForAppearance()) {
        child->endAppearanceTransition();
    }
}

void UIViewController::prepareForAnimatedPresentation() {
    view()->setAlpha(0.0);
}

void UIViewController::animatePresentation(bool appearing) {
    view()->setAlpha(appearing ? 1.0 : 0.0);
}

void UIViewController::presentViewController(std::shared_ptr<UIViewController> controller,
                                             bool animated, std::function<void()> completion) {
    // None of these refusals changes any state.
    if (!controller || controller.get() == this) {
        refuse("there is nothing else to present");
        return;
    }
    if (presented_) {
        refuse("the presenting controller already presents another");
        return;
    }
    if (controller->presenting_.lock()) {
        refuse("the controller is already presented");
        return;
    }
    // This call may load the presenter's view as a side effect.
    UIWindow* window = view()->window();
    if (!window) {
        refuse("the presenting controller's view is in no window");
        return;
    }
    presented_ = controller;
    controller->presenting_ = weak_from_this();
    // The generation is bumped on every presentation, so a dismissal finish still pending from an
    // earlier one can recognise that it is stale.
    ++controller->presentationGeneration_;
    const auto& shown = controller->view();
    // The frame is set outside any open animation block, so the view never animates from its old
    // frame.
    UIView::performWithoutAnimation([&] { shown->setFrame(window->bounds()); });
    window->addSubview(shown);
    // Fading in, the view cannot be hit yet; the touches are still its, not the screen's.
    window->setTakesAllTouches(shown, true);
    controller->beginAppearanceTransition(true, animated);

    // finish holds the controller until it runs. It ignores the animation's finished flag, so a
    // cut-short fade still ends the appearance.
    auto finish = [controller, completion = std::move(completion)](bool) {
        controller->endAppearanceTransition();
        if (completion) {
            completion();
        }
    };
    if (animated) {
        // Alpha 0 is set without animation so that the fade in the next block starts from 0.
        UIView::performWithoutAnimation([&] { controller->prepareForAnimatedPresentation(); });
        UIView::animateWithDuration(
            kPresentDuration, 0.0, UIViewAnimationOptionCurveEaseOut,
            [&] { controller->animatePresentation(true); }, std::move(finish));
    } else {
        UIView::performWithoutAnimation([&] { controller->animatePresentation(true); });
        // Without animation the end is still deferred to the next main-queue turn, as the header
        // promises.
        afterThisTurn([finish = std::move(finish)] { finish(true); });
    }
}

void UIViewController::dismissViewControllerAnimated(bool animated,
                                                     std::function<void()> completion) {
    if (!presented_) {
        // A controller that presents nothing forwards the request to its presenter. With neither,
        // the completion is dropped.
        if (const auto presenter = presenting_.lock()) {
            presenter->dismissViewControllerAnimated(animated, std::move(completion));
        }
        return;
    }
    const auto controller = std::move(presented_);
    presented_.reset();
    // A nested presentation is dismissed first, without animation and without a completion.
    if (controller->presented_) {
        controller->dismissViewControllerAnimated(false);
    }
    // The link is cleared at once, so the controller can be presented again before this
    // dismissal's animation ends.
    controller->presenting_.reset();
    const unsigned generation = controller->presentationGeneration_;
    controller->beginAppearanceTransition(false, animated);

    auto finish = [controller, generation, completion = std::move(completion)](bool) {
        // Presented again meanwhile: the view belongs to the newer presentation.
        if (controller->presentationGeneration_ == generation) {
            // Worked example: a dismissal starts at generation 3 and the controller is presented
            // again (generation 4) within 0.2 s. The finish then sees 4 ≠ 3 and leaves the view in
            // the window.
            leaveWindow(controller->view());
        }
        controller->endAppearanceTransition();
        if (completion) {
            completion();
        }
    };
    if (animated) {
        UIView::animateWithDuration(
            kDismissDuration, 0.0, UIViewAnimationOptionCurveEaseIn,
            [&] { controller->animatePresentation(false); }, std::move(finish));
    } else {
        // Without animation the view leaves the window immediately. Did-disappear and the
        // completion still wait for the next turn.
        leaveWindow(controller->view());
        afterThisTurn([finish = std::move(finish)] { finish(true); });
    }
}

// --- Navigation ------------------------------------------------------------------------------

std::shared_ptr<UINavigationController>
UINavigationController::navigationControllerWithRootViewController(
    std::shared_ptr<UIViewController> root) {
    auto nav = std::make_shared<UINavigationController>();
    if (root) {
        // The root is pushed without animation. Nothing is on screen yet, so no appearance
        // callbacks run.
        nav->pushViewController(std::move(root), false);
    }
    return nav;
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
    if (auto presented = presentedViewController()) {
        return presented;
    }
    return topViewController();
}

void UINavigationController::loadView() {
    UIViewController::loadView();
    if (const auto top = topViewController()) {
        // The top child's view is embedded when the container loads, because pushes before then
        // skip adding it.
        top->view()->setFrame(view()->bounds());
        view()->addSubview(top->view());
    }
}

void UIViewController::swapChild(const std::shared_ptr<UIViewController>& from,
                                 const std::shared_ptr<UIViewController>& to, bool animated) {
    // Appearance callbacks are sent only while this container is itself appearing.
    const bool onScreen = isAppearing();
    if (from) {
        if (onScreen) {
            from->beginAppearanceTransition(false, animated);
        }
        // An unloaded view is not loaded just to be removed.
        if (from->isViewLoaded()) {
            from->view()->removeFromSuperview();
        }
    }
    // With the container's view not loaded yet, adding is left to loadView, which embeds the
    // current child.
    if (to && isViewLoaded()) {
        to->view()->setFrame(view()->bounds());
        view()->addSubview(to->view());
    }
    if (to && onScreen) {
        to->beginAppearanceTransition(true, animated);
    }
    if (onScreen) {
        // Both ends wait for the next turn. The captured shared_ptrs keep the two controllers
        // alive until then.
        afterThisTurn([from, to] {
            if (from) {
                from->endAppearanceTransition();
            }
            if (to) {
                to->endAppearanceTransition();
            }
        });
    }
}

void UINavigationController::pushViewController(std::shared_ptr<UIViewController> controller,
                                                bool animated) {
    // Null, self and duplicate pushes are ignored, so each controller appears in the stack at most
    // once.
    if (!controller || controller.get() == this ||
        std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        return;
    }
    const auto from = topViewController();
    // The parent is set before the swap, so the child's appearance callbacks already see its
    // container.
    setParentOf(*controller, weak_from_this());
    stack_.push_back(controller);
    swapChild(from, controller, animated);
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    // The root is never popped.
    if (stack_.size() < 2) {
        return nullptr;
    }
    auto popped = stack_.back();
    stack_.pop_back();
    // The parent is cleared only after the swap, so the popped controller's disappearance
    // callbacks still see its container.
    swapChild(popped, topViewController(), animated);
    setParentOf(*popped, {});
    return popped;
}

// --- Tabs ------------------------------------------------------------------------------------

void UITabBarController::setViewControllers(
    std::vector<std::shared_ptr<UIViewController>> controllers) {
    const auto from = selectedViewController();
    // Null entries are dropped before the list is adopted. Every old child is unparented, even one
    // that also appears in the new list, and is then parented again.
    std::erase(controllers, nullptr);
    for (auto& c : children_) {
        setParentOf(*c, {});
    }
    children_ = std::move(controllers);
    for (auto& c : children_) {
        setParentOf(*c, weak_from_this());
    }
    // Selection always resets to the first child. If that child is the same controller as before,
    // no swap and no callbacks happen.
    selected_ = 0;
    const auto to = selectedViewController();
    if (from != to) {
        swapChild(from, to, false);
    }
}

std::shared_ptr<UIViewController> UITabBarController::selectedViewController() const {
    return selected_ < children_.size() ? children_[selected_] : nullptr;
}

void UITabBarController::setSelectedIndex(std::size_t index) {
    // Reselecting the current index is a no-op, as is an index out of range.
    if (index >= children_.size() || index == selected_) {
        return;
    }
    const auto from = selectedViewController();
    selected_ = index;
    swapChild(from, selectedViewController(), false);
}

void UITabBarController::loadView() {
    UIViewController::loadView();
    // Only the selected child's view is embedded. Other children's views stay unloaded until they
    // are selected.
    if (const auto selected = selectedViewController()) {
        selected->view()->setFrame(view()->bounds());
        view()->addSubview(selected->view());
    }
}

} // namespace vantri
