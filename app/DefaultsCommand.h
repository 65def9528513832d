// `vantri defaults`: read, write and delete the user's stored values from the command line, the
// way a user sets the preferences the app only reads ("com.ruler.defaultUnit",
// "com.ruler.displayFocus").
#pragma once

#include <CLI/CLI.hpp>

namespace vantri {

void addDefaultsCommand(CLI::App& app);

} // namespace vantri
