#include "backends/sim/SimTrackingProfiles.h"
#include "platform/foundation/JsonFields.h"

#include <array>

namespace vantri {

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr std::array<std::string_view, 4> kProfileNames{"ideal", "depth-phone", "camera-phone",
                                                        "living-room"};

constexpr std::array<SimNoiseSource, 6> kSources{
    SimNoiseSource::poseJitter,   SimNoiseSource::drift,          SimNoiseSource::scale,
    SimNoiseSource::featureNoise, SimNoiseSource::planeDetection, SimNoiseSource::handTremor};

constexpr std::array<std::string_view, 6> kSourceNames{
    "pose-jitter", "drift", "scale", "feature-noise", "plane-detection", "hand-tremor"};

// Nothing errs: the tracker reports the room exactly, and a plane is found, with all of it that
// was looked at, at the first look.
SimTrackingParameters ideal() {
    SimTrackingParameters t;
    t.featureNoise = 0.0f;
    t.positionNoise = 0.0f;
    t.rotationNoise = 0.0f;
    t.planeDetectionArea = 0.0f;
    t.planeDetectionDelay = 0.0;
    t.planeGrowthTime = 0.0;
    t.handTremor = {0.0f, 0.0f};
    t.positionDrift = 0.0f;
    t.headingDrift = 0.0f;
    t.scaleError = 0.0f;
    return t;
}

// Three and a half turns of a corridor walk, in radians.
constexpr double kCorridorTurns = 3.5 * 2.0 * kPi;
// The corridor walk's length, metres.
constexpr double kCorridorLength = 19.1;

// A phone that ranges with a depth sensor: the better of the two platforms of the corridor walk
// (0.5 m end-point drift, 0.06 rad of heading after three and a half turns); metric depth keeps
// its scale to about its ranging error.
SimTrackingParameters depthPhone() {
    SimTrackingParameters t;
    t.positionNoise = 0.0003f;
    t.rotationNoise = 0.0002f;
    t.positionDrift = static_cast<float>(0.5 / kCorridorLength);
    t.headingDrift = static_cast<float>(0.06 / kCorridorTurns);
    t.scaleError = 0.01f;
    t.featureNoise = 0.0025f;
    t.planeDetectionArea = 0.02f;
    t.planeDetectionDelay = 0.1;
    t.planeGrowthTime = 0.3;
    t.handTremor = {0.0005f, 0.0005f};
    return t;
}

// A phone that tracks with its camera alone: the weaker platform of the corridor walk (1.5 m,
// 0.15 rad), and the scale errors seen in large halls (up to 14.4 cm a metre).
SimTrackingParameters cameraPhone() {
    SimTrackingParameters t;
    t.positionNoise = 0.001f;
    t.rotationNoise = 0.0005f;
    t.positionDrift = static_cast<float>(1.5 / kCorridorLength);
    t.headingDrift = static_cast<float>(0.15 / kCorridorTurns);
    t.scaleError = 0.144f;
    t.featureNoise = 0.008f;
    t.planeDetectionArea = 0.09f;
    t.planeDetectionDelay = 0.8;
    t.planeGrowthTime = 1.5;
    t.handTremor = {0.0005f, 0.0005f};
    return t;
}

} // namespace

std::span<const std::string_view> trackingProfileNames() {
    return kProfileNames;
}

std::string trackingProfileNamesText() {
    return listedText(kProfileNames, "or");
}

std::optional<SimTrackingParameters> trackingProfile(std::string_view name) {
    if (name == "ideal") {
        return ideal();
    }
    if (name == "depth-phone") {
        return depthPhone();
    }
    if (name == "camera-phone") {
        return cameraPhone();
    }
    if (name == "living-room") {
        // The room's noise as it always was: the defaults.
        return SimTrackingParameters{};
    }
    return std::nullopt;
}

std::span<const SimNoiseSource> allNoiseSources() {
    return kSources;
}

std::string_view noiseSourceName(SimNoiseSource source) {
    return kSourceNames[static_cast<std::size_t>(source)];
}

std::optional<SimNoiseSource> noiseSourceNamed(std::string_view name) {
    for (std::size_t i = 0; i < kSourceNames.size(); ++i) {
        if (kSourceNames[i] == name) {
            return kSources[i];
        }
    }
    return std::nullopt;
}

std::string noiseSourceNamesText() {
    return listedText(kSourceNames, "or");
}

SimTrackingParameters withNoiseSourceOf(const SimTrackingParameters& settings,
                                        const SimTrackingParameters& from, SimNoiseSource source) {
    SimTrackingParameters t = settings;
    switch (source) {
    case SimNoiseSource::poseJitter:
        t.positionNoise = from.positionNoise;
        t.rotationNoise = from.rotationNoise;
        break;
    case SimNoiseSource::drift:
        t.positionDrift = from.positionDrift;
        t.headingDrift = from.headingDrift;
        break;
    case SimNoiseSource::scale:
        t.scaleError = from.scaleError;
        break;
    case SimNoiseSource::featureNoise:
        t.featureNoise = from.featureNoise;
        break;
    case SimNoiseSource::planeDetection:
        t.planeDetectionArea = from.planeDetectionArea;
        t.planeDetectionDelay = from.planeDetectionDelay;
        t.planeGrowthTime = from.planeGrowthTime;
        break;
    case SimNoiseSource::handTremor:
        t.handTremor = from.handTremor;
        break;
    }
    return t;
}

SimTrackingParameters withNoiseOf(const SimTrackingParameters& settings,
                                  const SimTrackingParameters& profile) {
    SimTrackingParameters t = settings;
    for (const SimNoiseSource source : kSources) {
        t = withNoiseSourceOf(t, profile, source);
    }
    return t;
}

SimTrackingParameters withOnlyNoiseSource(const SimTrackingParameters& profile,
                                          SimNoiseSource source) {
    return withNoiseSourceOf(withNoiseOf(profile, ideal()), profile, source);
}

bool useTrackingProfile(SimWorld& world, const std::optional<std::string>& profile,
                        std::optional<SimNoiseSource> only) {
    if (profile) {
        const auto parameters = trackingProfile(*profile);
        if (!parameters) {
            return false;
        }
        world.tracking = withNoiseOf(world.tracking, *parameters);
        world.trackingProfile = *profile;
    }
    if (only) {
        world.tracking = withOnlyNoiseSource(world.tracking, *only);
    }
    return true;
}

} // namespace vantri
