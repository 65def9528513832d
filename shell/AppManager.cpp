#include "shell/AppManager.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/services/SKStoreReviewController.h"
#include "shell/AnalyticsManager.h"
#include "shell/UserDefaultsKeys.h"

#include <iostream>
#include <string>

namespace vantri {

namespace {

constexpr double kReviewRequestDelay = 0.5; // seconds

} // namespace

AppManager& AppManager::shared() {
    static AppManager manager;
    return manager;
}

std::int64_t AppManager::runCount() {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    if (defaults.valueForKey(UserDefaultsKeys::numberOfRuns)) {
        return defaults.integerForKey(UserDefaultsKeys::numberOfRuns);
    }
    AnalyticsManager::shared().report("AppInstall");
    return 0;
}

void AppManager::incrementRunCount() {
    const std::int64_t n = runCount();
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setValuesForKeysWithDictionary({{UserDefaultsKeys::numberOfRuns, n + 1}});
    defaults.synchronize();
}

void AppManager::markUnitHintShown() {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setValuesForKeysWithDictionary({{UserDefaultsKeys::isUnitChangePopShown, true}});
    defaults.synchronize();
}

void AppManager::requestReviewIfNeeded() {
    const auto info = NSBundle::mainBundle().objectForInfoDictionaryKey(kCFBundleVersionKey);
    const std::string* version = info ? std::get_if<std::string>(&*info) : nullptr;
    if (version == nullptr) {
        std::cout << "Expected to find a bundle version in the info dictionary" << std::endl;
        return;
    }
    const auto lastPrompted = NSUserDefaults::standardUserDefaults().stringForKey(
        UserDefaultsKeys::lastVersionPromptedForReview);
    if (lastPrompted && *lastPrompted == *version) {
        return;
    }
    // The version is stored only when the block runs, so two calls within the delay both ask.
    MainQueue::main().after(kReviewRequestDelay, [currentVersion = *version] {
        NSUserDefaults::standardUserDefaults().setObjectForKey(
            currentVersion, UserDefaultsKeys::lastVersionPromptedForReview);
        AnalyticsManager::shared().report(
            "Request Review", NSPropertyDictionary{{"runCount", AppManager::shared().runCount()}});
        SKStoreReviewController::requestReview();
    });
}

} // namespace vantri
