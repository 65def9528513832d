// `vantri privacy photos grant|deny|reset|status`: the user's say over what the app may use,
// here access to their pictures for snapshots. The app reads the answer at every save, so a
// change applies to a running app at once.
#pragma once

#include <CLI/CLI.hpp>

namespace vantri {

void addPrivacyCommand(CLI::App& app);

} // namespace vantri
