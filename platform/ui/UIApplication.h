// The running application: its delegate, its windows and the key window that gets touches,
// and whether the display may dim. UIApplicationMain creates it and its delegate by class name
// and runs the main loop on the backend the program chose (headless or desktop). Main thread.
#pragma once

#include "platform/foundation/PropertyList.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantri {

class UIApplication;
class UIWindow;

using UIApplicationLaunchOptions = NSPropertyDictionary;

class UIApplicationDelegate : public UIResponder {
public:
    virtual bool applicationDidFinishLaunchingWithOptions(
        UIApplication& /*application*/,
        const std::optional<UIApplicationLaunchOptions>& /*launchOptions*/) {
        return true;
    }
    // The application's window; absent until the delegate makes one.
    std::shared_ptr<UIWindow> window() const { return window_; }
    void setWindow(std::shared_ptr<UIWindow> window) { window_ = std::move(window); }

private:
    std::shared_ptr<UIWindow> window_;
};

class UIApplication : public UIResponder {
public:
    // The one application: the one UIApplicationMain made, or a plain one made on first use.
    static UIApplication& sharedApplication();

    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    std::shared_ptr<UIWindow> keyWindow() const { return keyWindow_.lock(); }
    // Windows that have been made key, oldest first, while they live.
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    void setKeyWindow(const std::shared_ptr<UIWindow>& window);

    // Kept by the device's idle timer service, so that the backend can hold off dimming.
    bool isIdleTimerDisabled() const;
    void setIdleTimerDisabled(bool disabled);

    // Hands a touch to the key window; nothing happens without one.
    void sendTouch(const UITouch& touch);

private:
    std::shared_ptr<UIApplicationDelegate> delegate_;
    std::weak_ptr<UIWindow> keyWindow_;
    std::vector<std::weak_ptr<UIWindow>> windows_;
};

// Where the main loop runs: it sets up time and input before the launch, then runs until
// there is nothing more to do, and says with what exit status.
class UIApplicationBackend {
public:
    virtual ~UIApplicationBackend() = default;
    // Before the delegate hears of the launch: e.g. the clock the main queue runs on.
    virtual void applicationWillLaunch(UIApplication& /*application*/) {}
    virtual int runMainLoop(UIApplication& application) = 0;
};

// The backend the next UIApplicationMain runs on.
void UIApplicationSetBackend(std::shared_ptr<UIApplicationBackend> backend);

// Classes that UIApplicationMain can make by name. Names are unique; registering a taken name
// replaces the factory.
using UIApplicationFactory = std::function<std::shared_ptr<UIApplication>()>;
using UIApplicationDelegateFactory = std::function<std::shared_ptr<UIApplicationDelegate>()>;
void UIApplicationRegisterClass(std::string name, UIApplicationFactory factory);
void UIApplicationRegisterDelegateClass(std::string name, UIApplicationDelegateFactory factory);
template <typename T> void UIApplicationRegisterDelegateClass(std::string name) {
    UIApplicationRegisterDelegateClass(std::move(name), [] { return std::make_shared<T>(); });
}

// Makes the application (of the principal class, or a plain one when absent) and the
// delegate (none when absent), tells the delegate that launching has finished, and runs the
// backend's main loop; returns its exit status. Before it returns it releases the app's
// objects (the main queue's waiting blocks, the window and its controllers, the delegate, the
// application), while the services they use still exist. Returns 1 with a message on stderr, having
// run nothing, when no backend was chosen or a class name is not registered.
int UIApplicationMain(int argc, char** argv, std::optional<std::string_view> principalClassName,
                      std::optional<std::string_view> delegateClassName);

} // namespace vantri
