// The first usage reporter: it records each event as one JSON line (time, name, parameters) in
// an event log under the user's state folder. Events handed over before start() are kept and
// written when it starts.
#pragma once

#include "shell/UsageEvent.h"

#include <deque>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

namespace vantri {

class EventLogReporter {
public:
    EventLogReporter() = default;

    static EventLogReporter& shared();

    // Reads its configuration, EventLog.json in the main bundle ({"enabled": bool, "fileName":
    // "events.jsonl"}); missing or damaged configuration means the defaults, with a warning for
    // damage. Then writes what was queued. A second call does nothing.
    void start();
    // As start(), with the log in `folder` instead of the state folder.
    void startInFolder(const std::filesystem::path& folder);

    void logEvent(std::string_view name);
    void logEvent(std::string_view name, const NSPropertyDictionary& parameters);

    bool isStarted() const;
    // Where the log goes; empty before start or when disabled.
    std::filesystem::path logFile() const;
    // This session's events, newest last (at most the last kSessionMemory).
    std::vector<UsageEvent> sessionEvents() const;
    static constexpr std::size_t kSessionMemory = 10000;

private:
    void record(UsageEvent event);
    void append(const UsageEvent& event); // mutex_ held

    mutable std::mutex mutex_;
    bool started_ = false;
    bool enabled_ = true;
    std::filesystem::path logFile_;
    std::vector<UsageEvent> queued_; // before start
    std::deque<UsageEvent> session_;
    bool warnedAboutWriting_ = false;
};

} // namespace vantri
