// A script for a headless run (`vantri run --headless --script FILE`): the world, the seed, the
// settings to start with and the steps that drive the app. The format is described in
// docs/scripts.md. The file is checked in full when it is read, so a run never starts on a script
// that would fail half-way for a typing mistake; parsing never throws: a bad script gives no
// script and one message naming the file, the step and the field.
#pragma once

#include "core/MeasurementMode.h"
#include "platform/foundation/CGGeometry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/scenegraph/SCNVector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantri {

// Bigger files are refused before they are read; the built-in demo is under 3 kB.
inline constexpr std::size_t kScriptMaximumBytes = 1024 * 1024;
// Objects and lists nested deeper than this are refused before the deeper levels are built. A
// script needs 5 (a check inside a step inside the list of steps); the rest is room for the
// lists and tables a setting may hold.
inline constexpr std::size_t kScriptMaximumDepth = 32;
// Longest wait and longest aim, in seconds of application time.
inline constexpr double kScriptMaximumWait = 3600.0;
inline constexpr double kScriptMaximumAimDuration = 60.0;
// How long an aim takes when the script does not say.
inline constexpr double kScriptDefaultAimDuration = 0.5;
// Largest coordinate of a point in the world (as in world files) or on the screen.
inline constexpr double kScriptMaximumCoordinate = 10000.0;

// A point of the world: [x, y, z] in metres, or a named point of one of its surfaces such as
// "table.top.corner2", resolved against the world by resolveTarget (ScriptTargets.h).
using ScriptTarget = std::variant<SCNVector3, std::string>;

struct WaitStep {
    double seconds = 0.0;
    bool operator==(const WaitStep&) const = default;
};

// The camera moves smoothly over `seconds`, from where it is (or to `from` when given), until the
// centre of the screen looks at the target.
struct AimStep {
    ScriptTarget target;
    std::optional<SCNVector3> from;
    double seconds = kScriptDefaultAimDuration;
    // Metres in from each edge that meets at a corner; only a corner takes one.
    float inset = 0.0f;
    bool operator==(const AimStep&) const = default;
};

// The controls a script taps by name, in the order of kScriptControlNames.
enum class ScriptControl { place, finish, cancel, result, more, measurement, save, torch };
inline constexpr std::array<std::string_view, 8> kScriptControlNames{
    "place", "finish", "cancel", "result", "more", "measurement", "save", "torch"};
std::string_view scriptControlName(ScriptControl control);

// A button of the alert on screen, by its title.
struct AlertButton {
    std::string title;
    bool operator==(const AlertButton&) const = default;
};

// A touch down and up at a control, at an alert's button, or at a point in screen points.
struct TapStep {
    std::variant<ScriptControl, AlertButton, CGPoint> target;
    bool operator==(const TapStep&) const = default;
};

// How far the last finished measurement may be from its true value.
struct LastMeasurementCheck {
    enum class Tolerance {
        absolute, // metres for a length, square metres for an area ("within")
        percent   // of the true value ("withinPercent")
    };
    MeasurementMode kind = MeasurementMode::length;
    double tolerance = 0.0;
    Tolerance toleranceKind = Tolerance::absolute;

    // False for a measured or true value that is not finite.
    bool holds(double measured, double truth) const;
    bool operator==(const LastMeasurementCheck&) const = default;
};

// The alert expected on screen, by its title key; no title means no alert.
struct ExpectedMessage {
    std::optional<std::string> title;
    bool operator==(const ExpectedMessage&) const = default;
};

// Checks of the screen; only the fields given are checked, and at least one is given.
struct ExpectStep {
    std::optional<std::string> label;
    std::optional<MeasurementMode> mode;
    std::optional<bool> placeEnabled;
    std::optional<ExpectedMessage> message;
    std::optional<LastMeasurementCheck> last;
    bool operator==(const ExpectStep&) const = default;
};

struct SnapshotStep {
    enum class View {
        screen, // what a person sees: camera picture, scene and controls
        ar      // the AR view's own snapshot
    };
    // A plain file name ending in ".png", written into the run's output folder.
    std::string name;
    View view = View::screen;
    bool operator==(const SnapshotStep&) const = default;
};

using ScriptStep = std::variant<WaitStep, AimStep, TapStep, ExpectStep, SnapshotStep>;

// "wait", "aim", "tap", "expect" or "snapshot": how the file names the step.
std::string_view scriptStepKind(const ScriptStep& step);

struct Script {
    // The file name the messages give.
    std::string source;
    // As written: a built-in world's file name or a path (see scriptWorldPath); absent for the
    // living room.
    std::optional<std::string> world;
    // For the tracker's noise; absent leaves the world's own seed.
    std::optional<std::uint64_t> seed;
    // The tracker's noise profile by name (SimTrackingProfiles.h); absent leaves the world's.
    std::optional<std::string> profile;
    // Put into the user defaults before the launch, converted as the defaults file converts.
    NSPropertyDictionary defaults;
    std::vector<ScriptStep> steps;
};

struct ScriptLoad {
    std::optional<Script> script;
    std::string error; // empty when the script was read
};

// `fileNameForMessages` begins every message and becomes Script::source.
ScriptLoad parseScript(std::string_view text, std::string_view fileNameForMessages);
// Refuses anything but a regular file of at most kScriptMaximumBytes, before reading it.
ScriptLoad loadScript(const std::filesystem::path& path);

// A named point split into its surface and which of its points: "table.top.corner2" is corner 2
// of "table.top", "rug.center" the centre of "rug". Surface names may hold dots and spaces; the
// point is what follows the last dot. Absent for a name of no such shape.
struct NamedPoint {
    std::string surface;
    std::optional<int> corner; // 0 to 3; absent for the centre
    bool operator==(const NamedPoint&) const = default;
};
std::optional<NamedPoint> splitNamedPoint(std::string_view name);

// "demo.json: step 7 (\"aim\")": how messages name a step; `index` counts from 0.
std::string scriptStepPlace(const Script& script, std::size_t index);

} // namespace vantri
