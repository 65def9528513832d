// Runs the real application headless from a script (`vantri run --headless --script FILE`): the
// app launches through UIApplicationMain on the headless backend, in the script's simulated
// room, and the script aims the hand-held camera, taps the screen through real hit testing,
// checks what the screen shows and takes pictures. Every measurement the app finishes is
// compared with the room's ground truth. The run writes a transcript (one JSON object a line),
// the pictures and a contact sheet into its output folder; the same script and seed give the
// same files, byte for byte.
#pragma once

#include "app/Script.h"
#include "backends/sim/SimTrackingProfiles.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vantri {

struct ScriptRunOptions {
    std::filesystem::path script;
    // Empty: nothing is written, and a script that takes pictures is refused; the results come
    // back in ScriptRunResult only.
    std::filesystem::path out;
    // Instead of the world the script names: a built-in room's name or a path (see
    // simWorldPath).
    std::optional<std::filesystem::path> world;
    // Instead of the script's (or the world's) seed.
    std::optional<std::uint64_t> seed;
    // Records the run's tracking and touches into this session file (see docs/sessions.md).
    std::optional<std::filesystem::path> record;
    // The tracker's noise profile by name (SimTrackingProfiles.h), instead of the script's (or
    // the world's); an unknown name refuses the run.
    std::optional<std::string> profile;
    // Of the profile's noise, only this source; the others are as in `ideal`.
    std::optional<SimNoiseSource> onlyNoiseSource;
    // A progress bar on this stream while the run goes (normally stderr when it is a terminal).
    std::ostream* progress = nullptr;
    // The table of measurements and where the files went (normally stdout).
    std::ostream* report = nullptr;
    // Where errors go (normally stderr).
    std::ostream* errors = nullptr;
};

// A finished measurement against its true value.
struct ScriptMeasurement {
    std::string kind;  // "length" or "area"
    std::string what;  // the targets it was aimed at
    double value = 0;  // metres or square metres, as the app measured
    double truth = 0;  // the same from the room's ground truth
    std::string label; // the result label's text
    // What its points stood on: "plane", "feature" (raw feature points), or "mixed".
    std::string hitKind;
    // Steps run when it was finished: the step that finished it is the one before.
    std::size_t stepsRun = 0;
};

struct ScriptRunResult {
    // 0: every check held; 1: a check failed; 2: the script, the world or the output folder
    // could not be used (nothing was run or written then), or the recording asked for could not
    // be written (the run itself went on).
    int status = 2;
    std::vector<ScriptMeasurement> measurements;
    std::size_t checks = 0;
    std::size_t failedChecks = 0;
    std::vector<std::filesystem::path> pictures;
    // Application time from the launch to the end of the run.
    double sessionSeconds = 0;
};

ScriptRunResult runScript(const ScriptRunOptions& options);
// A script already in memory (options.script only names it and anchors a relative world path).
ScriptRunResult runScript(Script script, const ScriptRunOptions& options);

// `vantri replay FILE`: the app headless on a recorded session. Each frame runs at its recorded
// time with the frame it recorded and the touches delivered with it, so the app measures what it
// measured when the session was recorded, to the last bit. The transcript lists what the app
// did; with a room (the session's, or `world`) every measurement is judged against the room's
// surfaces under the screen's centre when its points were placed, else values only.
struct ReplayRunOptions {
    std::filesystem::path session;
    std::filesystem::path out;
    // Instead of the room the session names.
    std::optional<std::filesystem::path> world;
    // Records the replay itself into a new session file.
    std::optional<std::filesystem::path> record;
    std::ostream* progress = nullptr;
    std::ostream* report = nullptr;
    std::ostream* errors = nullptr;
};

// status 2: the session, its room or the output folder could not be used (nothing ran), or the
// recording could not be written.
ScriptRunResult replaySession(const ReplayRunOptions& options);

} // namespace vantri
