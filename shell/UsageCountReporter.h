// The second usage reporter: it counts events by name for the session, with their properties
// kept alongside. Its shared instance can be switched off (VANTRI_USAGE_COUNTS=off), in which
// case start-up skips it and every event goes to the first reporter only.
#pragma once

#include "shell/UsageEvent.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantri {

class UsageCountReporter {
public:
    UsageCountReporter() = default;

    // Absent when switched off by the environment or by setSharedInstanceAvailable(false).
    static UsageCountReporter* sharedInstance();
    static void setSharedInstanceAvailable(bool available);

    // The key is 32 lowercase hexadecimal characters; another key leaves the reporter unstarted,
    // with a warning, but it keeps counting. Events before start count too.
    void startWithAPIKey(std::string_view apiKey);
    static bool isValidAPIKey(std::string_view apiKey);

    void logEvent(std::string_view name);
    void logEvent(std::string_view name, const NSPropertyDictionary& properties);

    bool isStarted() const;
    int countOf(std::string_view name) const;
    std::map<std::string, int, std::less<>> counts() const;
    std::vector<UsageEvent> sessionEvents() const;

private:
    void record(UsageEvent event);

    mutable std::mutex mutex_;
    bool started_ = false;
    std::map<std::string, int, std::less<>> counts_;
    std::deque<UsageEvent> events_;
};

// The key the app starts the second reporter with, fixed when the app is built.
std::string_view usageCountsAPIKey();

} // namespace vantri
