/*
 * Holds a bounded list of recent events, per-(kind, detail) counts that are never trimmed, and
 * observer callbacks, all behind one mutex. record stamps, counts and stores an event under the
 * lock and copies the observer list; it calls the observers only after unlocking.
 */
#include "platform/services/DeviceEventLog.h"

namespace vantri {

std::string_view toString(DeviceEventKind kind) {
    switch (kind) {
    case DeviceEventKind::soundPlayed:
        return "soundPlayed";
    case DeviceEventKind::hapticImpact:
        return "hapticImpact";
    case DeviceEventKind::idleTimer:
        return "idleTimer";
    case DeviceEventKind::reviewRequested:
        return "reviewRequested";
    case DeviceEventKind::photoSaved:
        return "photoSaved";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

DeviceEventLog& DeviceEventLog::shared() {
    // Never destroyed, like the services that record into it: a sound played from a static's
    // destructor while the process exits still finds its log.
    static DeviceEventLog* const log = new DeviceEventLog;
    return *log;
}

void DeviceEventLog::record(DeviceEventKind kind, std::string detail) {
    DeviceEvent event;
    // Copying the shared_ptrs keeps an observer alive for this delivery even if it is removed
    // meanwhile.
    std::vector<std::shared_ptr<const Observer>> observers;
    {
        std::lock_guard lock(mutex_);
        event = DeviceEvent{nextSequence_++, kind, std::move(detail)};
        ++counts_[{kind, event.detail}];
        events_.push_back(event);
        // Each record adds exactly one event, so dropping one keeps the list at kKeptEvents.
        if (events_.size() > kKeptEvents) {
            events_.pop_front();
        }
        observers.reserve(observers_.size());
        for (const auto& [token, observer] : observers_) {
            observers.push_back(observer);
        }
    }
    for (const auto& observer : observers) {
        (*observer)(event);
    }
}

std::vector<DeviceEvent> DeviceEventLog::events() const {
    std::lock_guard lock(mutex_);
    return {events_.begin(), events_.end()};
}

std::size_t DeviceEventLog::count(DeviceEventKind kind) const {
    std::lock_guard lock(mutex_);
    std::size_t total = 0;
    // Counts are ordered by kind, then by detail, and no detail sorts below the empty string, so
    // lower_bound lands on the kind's first entry. With "a.wav"=2 and "b.wav"=3 the total is 5.
    for (auto it = counts_.lower_bound(std::pair{kind, std::string()});
         it != counts_.end() && it->first.first == kind; ++it) {
        total += it->second;
    }
    return total;
}

std::size_t DeviceEventLog::count(DeviceEventKind kind, std::string_view detail) const {
    std::lock_guard lock(mutex_);
    const auto it = counts_.find(std::pair{kind, std::string(detail)});
    return it == counts_.end() ? 0 : it->second;
}

// The sequence counter and the observers are left as they are.
void DeviceEventLog::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    counts_.clear();
}

std::uint64_t DeviceEventLog::addObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    const std::uint64_t token = nextObserver_++;
    // An empty observer still uses up a token but is not stored, so removing it later does
    // nothing.
    if (observer) {
        observers_.emplace(token, std::make_shared<const Observer>(std::move(observer)));
    }
    return token;
}

void DeviceEventLog::removeObserver(std::uint64_t token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

} // namespace vantri
