#include "app/AppDelegate.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "screen/VantriViewController.h"
#include "shell/AppManager.h"
#include "shell/EventLogReporter.h"
#include "shell/UsageCountReporter.h"

#include <string>

namespace vantri {

void AppDelegate::registerClass() {
    UIApplicationRegisterDelegateClass<AppDelegate>(std::string(kClassName));
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(
    UIApplication&, const std::optional<UIApplicationLaunchOptions>&) {
    // On the first launch this reports "AppInstall" before either reporter has started; both
    // keep what they are handed before their start.
    AppManager::shared().incrementRunCount();

    EventLogReporter::shared().start();
    if (auto* counts = UsageCountReporter::sharedInstance()) {
        counts->startWithAPIKey(usageCountsAPIKey());
    }

    // The application drops its waiting blocks before it releases its delegate, so this block
    // never outlives it.
    MainQueue::main().async([this] {
        auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
        setWindow(window);
        window->setRootViewController(std::make_shared<VantriViewController>());
        window->makeKeyAndVisible();
    });
    return true;
}

} // namespace vantri
