#include "platform/foundation/Paths.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace vantri {

namespace {

std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& homeOverride() {
    static std::filesystem::path home;
    return home;
}

std::vector<std::function<void()>>& observers() {
    static std::vector<std::function<void()>> list;
    return list;
}

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return std::filesystem::temp_directory_path();
}

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path base(const char* variable, const char* fallbackUnderHome) {
    {
        std::lock_guard lock(overrideMutex());
        if (!homeOverride().empty()) {
            return homeOverride() / fallbackUnderHome;
        }
    }
    if (const char* value = std::getenv(variable); value && value[0] == '/') {
        return value;
    }
    return homeFolder() / fallbackUnderHome;
}

} // namespace

std::filesystem::path configFolder() {
    return base("XDG_CONFIG_HOME", ".config") / "vantri";
}
std::filesystem::path stateFolder() {
    return base("XDG_STATE_HOME", ".local/state") / "vantri";
}
std::filesystem::path picturesFolder() {
    return base("XDG_PICTURES_DIR", "Pictures") / "Vantri";
}

void setHomeOverride(const std::filesystem::path& home) {
    std::vector<std::function<void()>> toCall;
    {
        std::lock_guard lock(overrideMutex());
        homeOverride() = home;
        toCall = observers();
    }
    // Outside the lock: an observer asks for the folders it was told about.
    for (const auto& observer : toCall) {
        observer();
    }
}

void addHomeOverrideObserver(std::function<void()> observer) {
    std::lock_guard lock(overrideMutex());
    observers().push_back(std::move(observer));
}

} // namespace vantri
