// The tracker's noise as the command line chooses it: a named profile, and optionally only one of
// its sources. Shared by the window, `run --headless` and `record`.
#pragma once

#include "backends/sim/SimTrackingProfiles.h"

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace vantri {

struct NoiseOptions {
    std::optional<std::string> profile;
    std::optional<std::string> noiseOnly;

    // Adds --profile and --noise-only to `command`.
    void addTo(CLI::App& command);

    struct Resolved {
        std::optional<SimTrackingParameters> profile; // the named profile's parameters
        std::optional<SimNoiseSource> onlySource;
    };
    // The names checked: absent, with one line on `errors` naming `command` and what would do,
    // when one is unknown.
    std::optional<Resolved> resolve(std::string_view command, std::ostream& errors) const;
};

} // namespace vantri
