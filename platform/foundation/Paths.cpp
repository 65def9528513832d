#include "platform/foundation/Paths.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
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

// The folder a desktop keeps under `name` in user-dirs.dirs (a shell fragment written by
// xdg-user-dirs-update): `XDG_PICTURES_DIR="$HOME/Bilder"`. Only what that tool writes is
// understood: a double-quoted absolute path, or one that starts with $HOME. A value of "$HOME"
// alone means the user turned the folder off; the home itself is then used, as desktops do.
std::optional<std::filesystem::path> userDirsEntry(const std::filesystem::path& file,
                                                   const std::string& name,
                                                   const std::filesystem::path& home) {
    std::ifstream in(file);
    std::optional<std::filesystem::path> found;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#' || line.compare(i, name.size(), name) != 0) {
            continue;
        }
        i += name.size();
        if (i + 1 >= line.size() || line[i] != '=' || line[i + 1] != '"') {
            continue;
        }
        std::string value;
        bool closed = false;
        for (i += 2; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed) {
            continue;
        }
        std::filesystem::path path;
        if (value == "$HOME" || value.starts_with("$HOME/")) {
            path = home / std::filesystem::path(value.substr(5)).relative_path();
        } else if (value.starts_with('/')) {
            path = value;
        } else {
            continue;
        }
        found = path.lexically_normal(); // the last line that names it wins, as in the shell
    }
    return found;
}

std::filesystem::path picturesBase() {
    std::filesystem::path overridden;
    {
        std::lock_guard lock(overrideMutex());
        overridden = homeOverride();
    }
    if (!overridden.empty()) {
        return userDirsEntry(overridden / ".config" / "user-dirs.dirs", "XDG_PICTURES_DIR",
                             overridden)
            .value_or(overridden / "Pictures");
    }
    if (const char* value = std::getenv("XDG_PICTURES_DIR"); value && value[0] == '/') {
        return value;
    }
    const std::filesystem::path home = homeFolder();
    return userDirsEntry(base("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs", "XDG_PICTURES_DIR",
                         home)
        .value_or(home / "Pictures");
}

} // namespace

std::filesystem::path configFolder() {
    return base("XDG_CONFIG_HOME", ".config") / "vantri";
}
std::filesystem::path stateFolder() {
    return base("XDG_STATE_HOME", ".local/state") / "vantri";
}
std::filesystem::path picturesFolder() {
    return picturesBase() / "Vantri";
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
