// What the device services did that a phone would show or make felt (a click, a buzz, a review
// sheet, a display kept awake), kept in memory so that the desktop app can show it and tests can
// check it. Safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantri {

enum class DeviceEventKind {
    soundPlayed,     // detail: the sound's file name
    hapticImpact,    // detail: the impact style ("light")
    idleTimer,       // detail: "disabled" or "enabled"
    reviewRequested, // detail: empty
    photoSaved,      // detail: the saved file's path
};

std::string_view toString(DeviceEventKind kind);

struct DeviceEvent {
    std::uint64_t sequence = 0; // 1 for the first event ever recorded, then one more each time
    DeviceEventKind kind = DeviceEventKind::soundPlayed;
    std::string detail;
};

class DeviceEventLog {
public:
    // A long session must not grow memory without bound: older events are dropped from the
    // list, but the counts keep every event.
    static constexpr std::size_t kKeptEvents = 1000;

    static DeviceEventLog& shared();

    void record(DeviceEventKind kind, std::string detail = {});

    // The most recent events (at most kKeptEvents), oldest first.
    std::vector<DeviceEvent> events() const;
    std::size_t count(DeviceEventKind kind) const;
    std::size_t count(DeviceEventKind kind, std::string_view detail) const;
    // Forgets events and counts (sequence numbers keep growing).
    void clear();

    // Called on the recording thread, after the event is in the log, without the log's lock
    // held, so an observer may read the log or record. An observer removed while an event is
    // being delivered on another thread may still receive that one event.
    using Observer = std::function<void(const DeviceEvent&)>;
    std::uint64_t addObserver(Observer observer);
    void removeObserver(std::uint64_t token);

private:
    mutable std::mutex mutex_;
    std::deque<DeviceEvent> events_;
    std::map<std::pair<DeviceEventKind, std::string>, std::size_t, std::less<>> counts_;
    std::uint64_t nextSequence_ = 1;
    std::map<std::uint64_t, std::shared_ptr<const Observer>> observers_;
    std::uint64_t nextObserver_ = 1;
};

} // namespace vantri
