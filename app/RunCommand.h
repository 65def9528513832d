// `vantri run`: runs the measuring app. With --headless it runs from a script in a simulated
// room and writes a transcript and pictures (see docs/scripts.md); the desktop window is the
// other way to run it.
#pragma once

#include <CLI/CLI.hpp>

namespace vantri {

void addRunCommand(CLI::App& app);
// `vantri record`: a headless script run that records its session (docs/sessions.md).
void addRecordCommand(CLI::App& app);
// `vantri replay FILE`: the app headless on a recorded session.
void addReplayCommand(CLI::App& app);

} // namespace vantri
