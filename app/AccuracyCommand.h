// `vantri accuracy`: measures the built-in rooms over and over, headless, with each tracking
// profile, seed and distance, spread over worker processes, and writes the accuracy report.
// docs/accuracy.md tells how to run it and read it.
#pragma once

#include <CLI/CLI.hpp>

namespace vantri {

// Adds `accuracy` and the hidden `accuracy-worker` it starts its workers as.
void addAccuracyCommand(CLI::App& app);

} // namespace vantri
