// Owns a view and the life cycle around it: the view is made on first use (loadView, then
// viewDidLoad), and the controller hears when it is about to appear, has appeared and is about
// to disappear. A controller presents another over the whole window (an alert, for one) and
// dismisses it again, with or without animation. Controllers are shared (std::shared_ptr);
// the presenting controller holds the one it presents. Main thread only.
//
// "Did" callbacks and completions run on the main queue, after the change (and its animation)
// has finished, never inside the call that caused them.
#pragma once

#include "platform/ui/UIView.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantri {

class UIViewController : public UIResponder, public std::enable_shared_from_this<UIViewController> {
public:
    UIViewController() = default;
    ~UIViewController() override = default;
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // Loads the view on first use.
    const std::shared_ptr<UIView>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Makes the view; the default is a plain view the size of the main screen.
    virtual void loadView();
    void setView(std::shared_ptr<UIView> view) { view_ = std::move(view); }

    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual bool prefersStatusBarHidden() const { return false; }

    // Shows `controller` over the window this controller's view is in. Refused, with a message
    // on stderr and no completion, when this controller already presents one, its view is in
    // no window, or `controller` is empty, this one or already presented elsewhere. From now
    // until its dismissal has ended, the presented view takes every touch in the window (see
    // UIWindow::setTakesAllTouches), so nothing beneath reacts while it fades in or out.
    void presentViewController(std::shared_ptr<UIViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presents (and whatever that presents), or, when it
    // presents nothing, asks the controller that presented it. presentedViewController is
    // empty at once; the view leaves the window when the animation ends.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<UIViewController> presentingViewController() const {
        return presenting_.lock();
    }

    // The container (navigation or tab bar controller) this one is shown in, if any.
    std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
    // True between viewWillAppear and viewWillDisappear.
    bool isAppearing() const { return appearing_; }

    // Drives the appearance callbacks; windows, containers and presentations call these.
    // Each pair runs at most once per change of state.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

protected:
    // The child whose appearance follows this controller's (containers).
    virtual std::shared_ptr<UIViewController> childForAppearance() const { return nullptr; }
    static void setParentOf(UIViewController& child, const std::weak_ptr<UIViewController>& p) {
        child.parent_ = p;
    }
    // Containers: replaces the shown child's view with another's, with appearance callbacks
    // while this controller is on screen.
    void swapChild(const std::shared_ptr<UIViewController>& from,
                   const std::shared_ptr<UIViewController>& to, bool animated);
    // How a presented view comes and goes inside an animation block; the default fades.
    virtual void prepareForAnimatedPresentation();
    virtual void animatePresentation(bool appearing);

private:
    std::shared_ptr<UIView> view_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    std::weak_ptr<UIViewController> parent_;
    bool appearing_ = false;
    bool transitionAppearing_ = false;
    bool inTransition_ = false;
    bool transitionAnimated_ = false;
    unsigned presentationGeneration_ = 0; // a dismissal's end leaves a newer presentation alone
};

// Shows one child controller's view at a time from a stack; the top one is visible.
class UINavigationController : public UIViewController {
public:
    static std::shared_ptr<UINavigationController>
    navigationControllerWithRootViewController(std::shared_ptr<UIViewController> root);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
    void pushViewController(std::shared_ptr<UIViewController> controller, bool animated);
    // The stack keeps at least its root; empty when there was nothing to pop.
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    std::shared_ptr<UIViewController> topViewController() const;
    // What this controller presents, else the top of the stack.
    std::shared_ptr<UIViewController> visibleViewController() const;

    void loadView() override;

protected:
    std::shared_ptr<UIViewController> childForAppearance() const override {
        return topViewController();
    }

private:
    std::vector<std::shared_ptr<UIViewController>> stack_;
};

// Shows the selected one of several child controllers.
class UITabBarController : public UIViewController {
public:
    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const {
        return children_;
    }
    // Selects the first (nothing when the list is empty).
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers);
    // Empty when there are no children.
    std::shared_ptr<UIViewController> selectedViewController() const;
    std::size_t selectedIndex() const { return selected_; }
    // Out-of-range indices are ignored.
    void setSelectedIndex(std::size_t index);

    void loadView() override;

protected:
    std::shared_ptr<UIViewController> childForAppearance() const override {
        return selectedViewController();
    }

private:
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::size_t selected_ = 0;
};

} // namespace vantri
