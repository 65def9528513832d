// Where the app keeps its files on this user's machine, following the XDG base directories:
// settings under $XDG_CONFIG_HOME/vantri, logs and state under $XDG_STATE_HOME/vantri, pictures in
// $XDG_PICTURES_DIR/Vantri (each falling back to the usual folder under $HOME).
#pragma once

#include <filesystem>

namespace vantri {

std::filesystem::path configFolder();   // .../vantri
std::filesystem::path stateFolder();    // .../vantri
std::filesystem::path picturesFolder(); // .../Vantri

// Makes every folder above live under `home` instead (as if $HOME were `home` and no XDG
// variable were set). Used by `--home` and by tests; an empty path restores the environment.
void setHomeOverride(const std::filesystem::path& home);

} // namespace vantri
