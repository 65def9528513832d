/*
 * Appends usage events as one JSON line each to a log file in the state folder, and keeps the last
 * kSessionMemory events in memory. Events recorded before startInFolder are queued and written out
 * once it runs. startInFolder reads the optional EventLog.json resource, which can switch logging
 * off or name the file. Every member state is guarded by mutex_.
 */
#include "shell/EventLogReporter.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyListJson.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace vantri {

namespace {

// Event stamps follow the app's clock, so a headless run on a manual clock stamps the same way
// every time.
double wallClockNow() {
    return MainQueue::main().clock().wallTime();
}

std::string isoTime(double seconds) {
    const auto whole = static_cast<std::time_t>(seconds);
    // The fraction is truncated, not rounded: 12.9996 s gives 999, so the field always stays three
    // digits.
    const int millis = static_cast<int>((seconds - static_cast<double>(whole)) * 1000.0);
    std::tm tm{};
    ::gmtime_r(&whole, &tm);
    char text[40];
    // For a four-digit year strftime fills 19 characters, and snprintf then adds ".mmmZ" right
    // after them.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", millis);
    return text;
}

struct Configuration {
    bool enabled = true;
    std::string fileName = "events.jsonl";
};

// A missing resource keeps both defaults; a bad value warns and keeps the default for that key
// only.
Configuration readConfiguration() {
    Configuration config;
    const auto path = NSBundle::mainBundle().pathForResource("EventLog", "json");
    if (!path) {
        return config;
    }
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed JSON comes back as a discarded value instead of throwing.
    const auto doc = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        std::cerr << "vantri: warning: " << path->string()
                  << ": not a JSON object; logging events with the defaults\n";
        return config;
    }
    if (auto it = doc.find("enabled"); it != doc.end()) {
        if (it->is_boolean()) {
            config.enabled = it->get<bool>();
        } else {
            std::cerr << "vantri: warning: " << path->string()
                      << ": \"enabled\" must be true or false\n";
        }
    }
    if (auto it = doc.find("fileName"); it != doc.end()) {
        // A bare file name only: the log stays inside the state folder.
        if (it->is_string() && !it->get<std::string>().empty() &&
            it->get<std::string>().find('/') == std::string::npos &&
            it->get<std::string>() != "." && it->get<std::string>() != "..") {
            config.fileName = it->get<std::string>();
        } else {
            std::cerr << "vantri: warning: " << path->string()
                      << ": \"fileName\" must be a plain file name\n";
        }
    }
    return config;
}

} // namespace

EventLogReporter& EventLogReporter::shared() {
    static EventLogReporter reporter;
    return reporter;
}

void EventLogReporter::start() {
    startInFolder(stateFolder());
}

void EventLogReporter::startInFolder(const std::filesystem::path& folder) {
    // The resource is read before taking the lock. A second call returns without changing
    // anything, so only the first folder counts.
    const Configuration config = readConfiguration();
    std::lock_guard lock(mutex_);
    if (started_) {
        return;
    }
    started_ = true;
    enabled_ = config.enabled;
    if (enabled_) {
        // The path is still set after a failure; the flag only keeps append from warning a second
        // time.
        if (const FileError made = createDirectories(folder); !made.message.empty()) {
            std::cerr << "vantri: warning: usage events are not logged: " << made.message << '\n';
            warnedAboutWriting_ = true;
        }
        logFile_ = folder / config.fileName;
    }
    // Queued events are written in the order they were recorded; when disabled, append drops them,
    // but session_ still holds them.
    for (const auto& event : queued_) {
        append(event);
    }
    queued_.clear();
}

void EventLogReporter::logEvent(std::string_view name) {
    record({std::string(name), std::nullopt, wallClockNow()});
}

void EventLogReporter::logEvent(std::string_view name, const NSPropertyDictionary& parameters) {
    record({std::string(name), parameters, wallClockNow()});
}

void EventLogReporter::record(UsageEvent event) {
    std::lock_guard lock(mutex_);
    session_.push_back(event);
    // The in-memory history is capped whether or not logging is enabled or started, dropping the
    // oldest event first.
    if (session_.size() > kSessionMemory) {
        session_.pop_front();
    }
    if (started_) {
        append(event);
    } else {
        queued_.push_back(std::move(event));
    }
}

void EventLogReporter::append(const UsageEvent& event) {
    // logFile_ stays empty when the configuration disables logging.
    if (!enabled_ || logFile_.empty()) {
        return;
    }
    nlohmann::json line = {{"time", isoTime(event.time)}, {"name", event.name}};
    if (event.parameters) {
        line["parameters"] = propertiesToJson(*event.parameters);
    }
    // One write() of one whole line with O_APPEND: lines of several processes never interleave.
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const int fd = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
    }
    // Only the first failed write warns; errno still reflects the failed open or write.
    if (!ok && !warnedAboutWriting_) {
        warnedAboutWriting_ = true;
        std::cerr << "vantri: warning: cannot write usage events to " << logFile_.string() << ": "
                  << std::strerror(errno) << '\n';
    }
}

bool EventLogReporter::isStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::filesystem::path EventLogReporter::logFile() const {
    std::lock_guard lock(mutex_);
    // A disabled log reports an empty path.
    return enabled_ ? logFile_ : std::filesystem::path();
}

std::vector<UsageEvent> EventLogReporter::sessionEvents() const {
    std::lock_guard lock(mutex_);
    return {session_.begin(), session_.end()};
}

} // namespace vantri
