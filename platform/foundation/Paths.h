// Where the app keeps its files on this user's machine, following the XDG base directories:
// settings under $XDG_CONFIG_HOME/vantri, logs and state under $XDG_STATE_HOME/vantri (each falling
// back to the usual folder under $HOME). Pictures go in the user's Pictures folder, found as
// desktops find it: $XDG_PICTURES_DIR, else the XDG_PICTURES_DIR line of
// $XDG_CONFIG_HOME/user-dirs.dirs (with $HOME expanded), else $HOME/Pictures; then Vantri in it.
#pragma once

#include <filesystem>
#include <functional>

namespace vantri {

std::filesystem::path configFolder();   // .../vantri
std::filesystem::path stateFolder();    // .../vantri
std::filesystem::path picturesFolder(); // .../Vantri

// Makes every folder above live under `home` instead (as if $HOME were `home` and no XDG
// variable were set; `home`/.config/user-dirs.dirs still names the Pictures folder). Used by
// `--home` and by tests; an empty path restores the environment.
void setHomeOverride(const std::filesystem::path& home);

// Calls `observer` after every later setHomeOverride, once the folders above have moved: for the
// parts that must hold a folder ready before they need it (the crash reporter, which may not
// allocate when it writes). Observers run on the thread that moved the home, in the order added.
void addHomeOverrideObserver(std::function<void()> observer);

} // namespace vantri
