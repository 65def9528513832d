#include "platform/ui/UIApplication.h"

#include "platform/services/IdleTimerService.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>
#include <iostream>
#include <map>

namespace vantri {

namespace {

struct Registry {
    std::shared_ptr<UIApplication> application;
    std::shared_ptr<UIApplicationBackend> backend;
    std::map<std::string, UIApplicationFactory, std::less<>> applicationClasses;
    std::map<std::string, UIApplicationDelegateFactory, std::less<>> delegateClasses;
};

// Never destroyed, like an app's objects on the phone: the application, its delegate and their
// windows live until the process ends. Torn down by static destruction instead, a controller
// would run its clean-up while the services it calls may already be gone (a photo-access prompt
// still on screen would hand its unanswered request to a destroyed photo library).
Registry& registry() {
    static Registry* const r = new Registry;
    return *r;
}

} // namespace

UIApplication& UIApplication::sharedApplication() {
    auto& app = registry().application;
    if (!app) {
        app = std::make_shared<UIApplication>();
    }
    return *app;
}

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    std::vector<std::shared_ptr<UIWindow>> out;
    for (const auto& w : windows_) {
        if (auto window = w.lock()) {
            out.push_back(std::move(window));
        }
    }
    return out;
}

void UIApplication::setKeyWindow(const std::shared_ptr<UIWindow>& window) {
    keyWindow_ = window;
    std::erase_if(windows_, [](const auto& w) { return w.expired(); });
    if (window && std::none_of(windows_.begin(), windows_.end(),
                               [&](const auto& w) { return w.lock() == window; })) {
        windows_.push_back(window);
    }
}

bool UIApplication::isIdleTimerDisabled() const {
    return IdleTimerService::shared().idleTimerDisabled();
}

void UIApplication::setIdleTimerDisabled(bool disabled) {
    IdleTimerService::shared().setIdleTimerDisabled(disabled);
}

void UIApplication::sendTouch(const UITouch& touch) {
    if (const auto window = keyWindow()) {
        window->sendTouch(touch);
    }
}

void UIApplicationSetBackend(std::shared_ptr<UIApplicationBackend> backend) {
    registry().backend = std::move(backend);
}

void UIApplicationRegisterClass(std::string name, UIApplicationFactory factory) {
    registry().applicationClasses[std::move(name)] = std::move(factory);
}

void UIApplicationRegisterDelegateClass(std::string name, UIApplicationDelegateFactory factory) {
    registry().delegateClasses[std::move(name)] = std::move(factory);
}

int UIApplicationMain(int, char**, std::optional<std::string_view> principalClassName,
                      std::optional<std::string_view> delegateClassName) {
    Registry& r = registry();
    const auto backend = r.backend;
    if (!backend) {
        std::cerr << "UIApplicationMain: no backend to run the main loop on\n";
        return 1;
    }
    std::shared_ptr<UIApplication> application;
    if (principalClassName) {
        const auto it = r.applicationClasses.find(*principalClassName);
        if (it == r.applicationClasses.end() || !(application = it->second())) {
            std::cerr << "UIApplicationMain: no application class named \"" << *principalClassName
                      << "\" is registered\n";
            return 1;
        }
    } else {
        application = std::make_shared<UIApplication>();
    }
    std::shared_ptr<UIApplicationDelegate> delegate;
    if (delegateClassName) {
        const auto it = r.delegateClasses.find(*delegateClassName);
        if (it == r.delegateClasses.end() || !(delegate = it->second())) {
            std::cerr << "UIApplicationMain: no delegate class named \"" << *delegateClassName
                      << "\" is registered\n";
            return 1;
        }
    }
    r.application = application;
    application->setDelegate(delegate);
    backend->applicationWillLaunch(*application);
    if (delegate) {
        delegate->applicationDidFinishLaunchingWithOptions(*application, std::nullopt);
    }
    return backend->runMainLoop(*application);
}

} // namespace vantri
