#include "shell/AnalyticsManager.h"

#include "shell/EventLogReporter.h"
#include "shell/UsageCountReporter.h"

namespace vantri {

AnalyticsManager& AnalyticsManager::shared() {
    static AnalyticsManager manager;
    return manager;
}

void AnalyticsManager::report(std::string_view name,
                              const std::optional<NSPropertyDictionary>& parameters) {
    const bool bare = !parameters || parameters->empty();
    if (bare) {
        EventLogReporter::shared().logEvent(name);
    } else {
        EventLogReporter::shared().logEvent(name, *parameters);
    }
    if (UsageCountReporter* counts = UsageCountReporter::sharedInstance()) {
        if (bare) {
            counts->logEvent(name);
        } else {
            counts->logEvent(name, *parameters);
        }
    }
    if (listener_) {
        listener_(name, parameters);
    }
}

} // namespace vantri
