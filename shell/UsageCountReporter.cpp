#include "shell/UsageCountReporter.h"

#include "platform/foundation/MainQueue.h"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>

#ifndef VANTRI_USAGE_API_KEY
#error "VANTRI_USAGE_API_KEY must give the usage reporter's key"
#endif

namespace vantri {

namespace {

// Bounded so a long session cannot grow without end; the counts stay exact.
constexpr std::size_t kSessionMemory = 10000;

bool availableFromEnvironment() {
    const char* value = std::getenv("VANTRI_USAGE_COUNTS");
    if (value == nullptr) {
        return true;
    }
    const std::string v(value);
    return !(v == "off" || v == "0" || v == "false" || v == "no");
}

std::atomic<bool>& available() {
    static std::atomic<bool> flag{availableFromEnvironment()};
    return flag;
}

// Event stamps follow the app's clock, so a headless run on a manual clock stamps the same way
// every time.
double wallClockNow() {
    return MainQueue::main().clock().wallTime();
}

} // namespace

UsageCountReporter* UsageCountReporter::sharedInstance() {
    static UsageCountReporter reporter;
    return available() ? &reporter : nullptr;
}

void UsageCountReporter::setSharedInstanceAvailable(bool isAvailable) {
    available() = isAvailable;
}

bool UsageCountReporter::isValidAPIKey(std::string_view apiKey) {
    if (apiKey.size() != 32) {
        return false;
    }
    for (char c : apiKey) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

void UsageCountReporter::startWithAPIKey(std::string_view apiKey) {
    if (!isValidAPIKey(apiKey)) {
        std::cerr << "vantri: warning: the usage reporter's key is not 32 lowercase hex digits; "
                     "it is not started\n";
        return;
    }
    std::lock_guard lock(mutex_);
    started_ = true;
}

void UsageCountReporter::logEvent(std::string_view name) {
    record({std::string(name), std::nullopt, wallClockNow()});
}

void UsageCountReporter::logEvent(std::string_view name, const NSPropertyDictionary& properties) {
    record({std::string(name), properties, wallClockNow()});
}

void UsageCountReporter::record(UsageEvent event) {
    std::lock_guard lock(mutex_);
    ++counts_[event.name];
    if (events_.size() >= kSessionMemory) {
        events_.pop_front();
    }
    events_.push_back(std::move(event));
}

bool UsageCountReporter::isStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

int UsageCountReporter::countOf(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
}

std::map<std::string, int, std::less<>> UsageCountReporter::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

std::vector<UsageEvent> UsageCountReporter::sessionEvents() const {
    std::lock_guard lock(mutex_);
    return {events_.begin(), events_.end()};
}

std::string_view usageCountsAPIKey() {
    return VANTRI_USAGE_API_KEY;
}

} // namespace vantri
