// Named noise profiles for the simulated tracker: how much a kind of phone's tracking errs, set
// in one place so that a world file, a script or the command line can pick one by name. Each
// profile sets every noise source of SimTrackingParameters; the seed and the settings that are
// not noise (feature budget, reach, thresholds, how long starting takes) are left to the world.
// docs/accuracy.md ("Tracking profiles") gives the values and where they come from.
#pragma once

#include "backends/sim/SimWorld.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantri {

// "ideal", "depth-phone", "camera-phone", "living-room", in that order.
std::span<const std::string_view> trackingProfileNames();
// The names as a sentence for messages: "ideal, depth-phone, camera-phone or living-room".
std::string trackingProfileNamesText();
// Absent for an unknown name. The seed and the settings that are not noise are the defaults.
std::optional<SimTrackingParameters> trackingProfile(std::string_view name);

enum class SimNoiseSource { poseJitter, drift, scale, featureNoise, planeDetection, handTremor };
std::span<const SimNoiseSource> allNoiseSources();
// "pose-jitter", "drift", "scale", "feature-noise", "plane-detection", "hand-tremor".
std::string_view noiseSourceName(SimNoiseSource source);
std::optional<SimNoiseSource> noiseSourceNamed(std::string_view name);
// "pose-jitter, drift, scale, feature-noise, plane-detection or hand-tremor".
std::string noiseSourceNamesText();

// `settings` with one noise source's fields taken from `from`; everything else kept.
SimTrackingParameters withNoiseSourceOf(const SimTrackingParameters& settings,
                                        const SimTrackingParameters& from, SimNoiseSource source);
// `settings` with every noise source taken from `profile`: the seed and the settings that are
// not noise stay the world's.
SimTrackingParameters withNoiseOf(const SimTrackingParameters& settings,
                                  const SimTrackingParameters& profile);
// `ideal` with only this one source taken from `profile` (the seed and the settings that are not
// noise kept from `profile`).
SimTrackingParameters withOnlyNoiseSource(const SimTrackingParameters& profile,
                                          SimNoiseSource source);

// The world's tracking under the named profile (its noise replaces the world's, and the world
// remembers the name), then with only one of its sources when `only` is given. False, with the
// world as it was, for a name that is not a profile.
bool useTrackingProfile(SimWorld& world, const std::optional<std::string>& profile,
                        std::optional<SimNoiseSource> only);

} // namespace vantri
