// `vantri` and `vantri run` without --headless: the measuring app in a desktop window, in a
// simulated room that a person walks through with the keys and the mouse (see README.md for the
// keys). The same application as the scripted runs, on the desktop's backend.
#pragma once

#include "app/NoiseOptions.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace vantri {

struct WindowRunOptions {
    // A built-in room's name ("kitchen") or a world file's path; empty: the living room.
    std::string world;
    // Instead of the world's seed.
    std::optional<std::uint64_t> seed;
    // The phone's screen, "WxH" in points; empty: the room's phone (375x812 in every built-in).
    std::string screen;
    // Window units a point before the window is fitted to the display.
    double zoom = 1.0;
    // The room's camera picture in pixels a point (the window's own resolution when 0).
    double cameraResolution = 1.0;
    // Print the distribution of frame times when the window closes.
    bool reportFrames = false;
    // The tracker's noise, instead of the room's own.
    NoiseOptions noise;
    // A session file to play in the window instead of walking the room (its recorded touches
    // are the only ones the app gets).
    std::string replay;
    // A session file to record the session into, for vantri replay.
    std::string record;
    // The options were given at all (for commands that must refuse them).
    bool anyGiven(const CLI::App& app) const;
};

// Adds --world, --seed, --profile, --noise-only, --record, --replay, --screen, --zoom,
// --camera-resolution and --report-frames to `app`, into `options`.
void addWindowOptions(CLI::App& app, WindowRunOptions& options);

// Runs the window until it is closed. 0 when closed; 2, with one line on `errors`, for bad
// options, a room or session that cannot be read, a recording that cannot be made or finished,
// no display or no OpenGL ES 3.
int runWindow(const WindowRunOptions& options, std::ostream& out, std::ostream& errors);

} // namespace vantri
