#include "app/Script.h"

#include "backends/sim/SimTrackingProfiles.h"
#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/JsonFields.h"
#include "platform/foundation/PropertyListJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <stdexcept>

namespace vantri {

namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 5> kStepKinds{"wait", "aim", "tap", "expect", "snapshot"};
constexpr double kMaximumInset = 1000.0;          // metres: the largest surface a world may hold
constexpr double kMaximumAbsoluteTolerance = 1e6; // metres or square metres

// A message without the file's name; the parser's edge adds it.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "found -1", "found \"volume\"", "found a list", ... for messages.
std::string found(const Json& value) {
    if (value.is_string()) {
        return "found " + shortQuoted(value.get_ref<const std::string&>());
    }
    if (value.is_number() || value.is_boolean()) {
        return "found " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    if (value.is_array()) {
        return value.empty() ? "found an empty list"
                             : "found a list of " + std::to_string(value.size());
    }
    return describeKind(value);
}

std::string stepKindsList() {
    return listedText(kStepKinds, "or", true);
}

// The fields each kind of step takes besides its own.
std::vector<std::string_view> optionsOf(std::string_view kind) {
    if (kind == "aim") {
        return {"from", "over", "inset"};
    }
    if (kind == "snapshot") {
        return {"view"};
    }
    return {};
}

std::string article(std::string_view kind) {
    return (kind == "aim" || kind == "expect") ? "an " : "a ";
}

std::string stepPlace(std::size_t index, std::string_view kind) {
    std::string place = "step " + std::to_string(index + 1);
    if (!kind.empty()) {
        place += " (" + shortQuoted(kind) + ")";
    }
    return place;
}

// Limits as a person writes them: 3600, not 3600.0.
std::string limitText(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        return std::to_string(static_cast<long long>(v));
    }
    return Json(v).dump();
}

// A finite number within [min, max], or nothing.
std::optional<double> inRange(const Json& value, double min, double max) {
    const double v = value.is_number() ? value.get<double>() : std::nan("");
    if (!(v >= min && v <= max)) { // also refuses NaN
        return std::nullopt;
    }
    return v;
}

double number(const Json& value, const std::string& field, double min, double max,
              const std::string& what) {
    const auto v = inRange(value, min, max);
    if (!v) {
        throw ScriptError(field + " must be a number from " + limitText(min) + " to " +
                          limitText(max) + (what.empty() ? "" : " " + what) + ", " + found(value));
    }
    return *v;
}

double seconds(const Json& value, const std::string& field, double max) {
    const auto v = inRange(value, 0.0, max);
    if (!v) {
        throw ScriptError(field + " must be a number of seconds from 0 to " + limitText(max) +
                          ", " + found(value));
    }
    return *v;
}

SCNVector3 worldPoint(const Json& value, const std::string& field) {
    if (!value.is_array() || value.size() != 3) {
        throw ScriptError(field + " must be a point [x, y, z] in metres, " + found(value));
    }
    std::array<float, 3> c{};
    for (std::size_t i = 0; i < 3; ++i) {
        c[i] = static_cast<float>(number(value[i], field + "[" + std::to_string(i) + "]",
                                         -kScriptMaximumCoordinate, kScriptMaximumCoordinate,
                                         "metres"));
    }
    return {c[0], c[1], c[2]};
}

ScriptTarget target(const Json& value, const std::string& field) {
    if (value.is_array()) {
        return worldPoint(value, field);
    }
    if (!value.is_string()) {
        throw ScriptError(field +
                          " must be a point [x, y, z] in metres or a named point such as "
                          "\"table.top.corner0\", " +
                          found(value));
    }
    const std::string name = value.get<std::string>();
    if (!splitNamedPoint(name)) {
        throw ScriptError(field +
                          " must name a point as \"<surface>.center\" or "
                          "\"<surface>.corner0\" to \"corner3\", found " +
                          shortQuoted(name));
    }
    return name;
}

WaitStep readWait(const Json& step) {
    return {seconds(step.at("wait"), "\"wait\"", kScriptMaximumWait)};
}

AimStep readAim(const Json& step) {
    AimStep aim;
    aim.target = target(step.at("aim"), "\"aim\"");
    if (step.contains("from")) {
        aim.from = worldPoint(step.at("from"), "\"from\"");
    }
    if (step.contains("over")) {
        aim.seconds = seconds(step.at("over"), "\"over\"", kScriptMaximumAimDuration);
    }
    if (step.contains("inset")) {
        aim.inset =
            static_cast<float>(number(step.at("inset"), "\"inset\"", 0.0, kMaximumInset, "metres"));
        const auto* name = std::get_if<std::string>(&aim.target);
        if (!name) {
            throw ScriptError("\"inset\" moves a corner of a surface; \"aim\" here is a point");
        }
        if (!splitNamedPoint(*name)->corner) {
            throw ScriptError("\"inset\" moves a corner of a surface, not " + shortQuoted(*name));
        }
    }
    return aim;
}

TapStep readTap(const Json& step) {
    const Json& value = step.at("tap");
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        for (std::size_t i = 0; i < kScriptControlNames.size(); ++i) {
            if (name == kScriptControlNames[i]) {
                return {static_cast<ScriptControl>(i)};
            }
        }
        if (name.empty()) {
            throw ScriptError("\"tap\" must name a control or an alert's button, found \"\"");
        }
        return {AlertButton{name}};
    }
    if (value.is_array() && value.size() == 2) {
        const double x = number(value[0], "\"tap\"[0]", 0.0, kScriptMaximumCoordinate, "points");
        const double y = number(value[1], "\"tap\"[1]", 0.0, kScriptMaximumCoordinate, "points");
        return {CGPoint{x, y}};
    }
    throw ScriptError("\"tap\" must be a control (" + listedText(kScriptControlNames, "or", true) +
                      "), the title of an alert's button, or a point [x, y] in screen points, " +
                      found(value));
}

MeasurementMode mode(const Json& value, const std::string& field) {
    if (value == "length") {
        return MeasurementMode::length;
    }
    if (value == "area") {
        return MeasurementMode::area;
    }
    throw ScriptError(field + " must be \"length\" or \"area\", " + found(value));
}

ExpectStep readExpect(const Json& step) {
    static const std::vector<std::string_view> kChecks{"label", "mode",   "placeEnabled", "message",
                                                       "last",  "within", "withinPercent"};
    const Json& checks = step.at("expect");
    if (!checks.is_object()) {
        throw ScriptError("\"expect\" must be an object of checks such as {\"mode\": \"area\"}, " +
                          found(checks));
    }
    if (checks.empty()) {
        throw ScriptError("\"expect\" checks nothing; give one or more of " +
                          listedText(std::span(kChecks).first(5), "or", true));
    }
    for (const auto& [key, value] : checks.items()) {
        if (std::find(kChecks.begin(), kChecks.end(), key) == kChecks.end()) {
            throw ScriptError("unknown check " + shortQuoted(key) + " (an expect takes " +
                              listedText(std::span(kChecks).first(5), "and", true) +
                              ", the last with \"within\" or \"withinPercent\")");
        }
    }
    ExpectStep expect;
    if (checks.contains("label")) {
        const Json& v = checks.at("label");
        if (!v.is_string()) {
            throw ScriptError("\"label\" must be the result label's text, " + found(v));
        }
        expect.label = v.get<std::string>();
    }
    if (checks.contains("mode")) {
        expect.mode = mode(checks.at("mode"), "\"mode\"");
    }
    if (checks.contains("placeEnabled")) {
        const Json& v = checks.at("placeEnabled");
        if (!v.is_boolean()) {
            throw ScriptError("\"placeEnabled\" must be true or false, " + found(v));
        }
        expect.placeEnabled = v.get<bool>();
    }
    if (checks.contains("message")) {
        const Json& v = checks.at("message");
        if (v.is_null()) {
            expect.message = ExpectedMessage{};
        } else if (v.is_string()) {
            expect.message = ExpectedMessage{v.get<std::string>()};
        } else {
            throw ScriptError(
                "\"message\" must be the title key of the alert on screen, or null for none, " +
                found(v));
        }
    }
    const bool within = checks.contains("within");
    const bool percent = checks.contains("withinPercent");
    if (!checks.contains("last")) {
        if (within || percent) {
            throw ScriptError(std::string(within ? "\"within\"" : "\"withinPercent\"") +
                              " needs \"last\": \"length\" or \"area\"");
        }
        return expect;
    }
    LastMeasurementCheck last;
    last.kind = mode(checks.at("last"), "\"last\"");
    if (within == percent) {
        throw ScriptError(within ? "\"last\" takes \"within\" or \"withinPercent\", not both"
                                 : "\"last\" needs \"within\" (metres for a length, square "
                                   "metres for an area) or \"withinPercent\"");
    }
    if (within) {
        last.tolerance = number(checks.at("within"), "\"within\"", 0.0, kMaximumAbsoluteTolerance,
                                last.kind == MeasurementMode::length ? "metres" : "square metres");
    } else {
        last.tolerance = number(checks.at("withinPercent"), "\"withinPercent\"", 0.0, 100.0, "");
        last.toleranceKind = LastMeasurementCheck::Tolerance::percent;
    }
    expect.last = last;
    return expect;
}

// A plain file name: the run writes it into its output folder and nowhere else.
SnapshotStep readSnapshot(const Json& step) {
    const Json& value = step.at("snapshot");
    if (!value.is_string()) {
        throw ScriptError("\"snapshot\" must be a file name ending in \".png\", " + found(value));
    }
    const std::string name = value.get<std::string>();
    const auto refuse = [&](const std::string& why) {
        throw ScriptError("\"snapshot\" " + shortQuoted(name) + " " + why);
    };
    constexpr std::string_view kExtension = ".png";
    if (name.size() <= kExtension.size() ||
        name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0) {
        refuse("must be a file name ending in \".png\"");
    }
    if (name.find_first_of("/\\") != std::string::npos) {
        refuse("must be a plain file name, without \"/\" or \"\\\"");
    }
    if (name.front() == '.') {
        refuse("must not begin with \".\"");
    }
    if (name.size() > 255) {
        refuse("is longer than 255 bytes, the longest file name");
    }
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            refuse("must not hold control characters");
        }
    }
    SnapshotStep snapshot{name, SnapshotStep::View::screen};
    if (step.contains("view")) {
        const Json& view = step.at("view");
        if (view == "ar") {
            snapshot.view = SnapshotStep::View::ar;
        } else if (view != "screen") {
            throw ScriptError("\"view\" must be \"ar\" for the AR view alone, or \"screen\", " +
                              found(view));
        }
    }
    return snapshot;
}

ScriptStep readStep(const Json& step, std::size_t index) {
    if (!step.is_object()) {
        throw ScriptError(stepPlace(index, {}) + " must be an object such as {\"wait\": 1}, " +
                          found(step));
    }
    std::vector<std::string_view> kinds;
    for (const auto k : kStepKinds) {
        if (step.contains(k)) {
            kinds.push_back(k);
        }
    }
    if (kinds.size() > 1) {
        throw ScriptError(stepPlace(index, {}) + " gives both " + shortQuoted(kinds[0]) + " and " +
                          shortQuoted(kinds[1]) + "; a step does one thing");
    }
    if (kinds.empty()) {
        throw ScriptError(
            stepPlace(index, {}) +
            (step.empty() ? std::string(" is empty")
                          : ": " + shortQuoted(step.begin().key()) + " is not a kind of step") +
            "; a step is one of " + stepKindsList());
    }
    const std::string_view kind = kinds.front();
    const auto options = optionsOf(kind);
    for (const auto& [key, value] : step.items()) {
        if (key != kind && std::find(options.begin(), options.end(), key) == options.end()) {
            throw ScriptError(stepPlace(index, kind) + ": unknown field " + shortQuoted(key) +
                              " (" + article(kind) + std::string(kind) +
                              (options.empty()
                                   ? " takes nothing else"
                                   : " also takes " + listedText(options, "and", true)) +
                              ")");
        }
    }
    try {
        if (kind == "wait") {
            return readWait(step);
        }
        if (kind == "aim") {
            return readAim(step);
        }
        if (kind == "tap") {
            return readTap(step);
        }
        if (kind == "expect") {
            return readExpect(step);
        }
        return readSnapshot(step);
    } catch (const ScriptError& e) {
        throw ScriptError(stepPlace(index, kind) + ": " + e.what());
    }
}

NSPropertyDictionary readDefaults(const Json& value) {
    if (!value.is_object()) {
        throw ScriptError("\"defaults\" must be an object of key to value such as "
                          "{\"com.ruler.defaultUnit\": \"inch\"}, " +
                          found(value));
    }
    NSPropertyDictionary defaults;
    for (const auto& [key, v] : value.items()) {
        if (key.empty()) {
            throw ScriptError("\"defaults\": a key must not be empty");
        }
        if (v.is_null()) {
            throw ScriptError("\"defaults\": " + shortQuoted(key) +
                              " is null; leave the key out to keep it unset");
        }
        defaults.emplace(key, propertyFromJson(v));
    }
    return defaults;
}

Script readScript(const Json& doc) {
    static const std::vector<std::string_view> kFields{"world", "seed", "profile", "defaults",
                                                       "steps"};
    if (!doc.is_object()) {
        throw ScriptError("expected an object such as {\"steps\": [...]}, " + found(doc));
    }
    for (const auto& [key, value] : doc.items()) {
        if (std::find(kFields.begin(), kFields.end(), key) == kFields.end()) {
            throw ScriptError("unknown field " + shortQuoted(key) + " (a script takes " +
                              listedText(kFields, "and", true) + ")");
        }
    }
    Script script;
    if (doc.contains("world")) {
        const Json& v = doc.at("world");
        if (!v.is_string() || v.get_ref<const std::string&>().empty() ||
            v.get_ref<const std::string&>().find('\0') != std::string::npos) {
            throw ScriptError("\"world\" must be a built-in world's file name or a path, " +
                              found(v));
        }
        script.world = v.get<std::string>();
    }
    if (doc.contains("seed")) {
        const Json& v = doc.at("seed");
        if (!v.is_number_unsigned()) {
            throw ScriptError("\"seed\" must be a whole number from 0 to " +
                              std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", " +
                              found(v));
        }
        script.seed = v.get<std::uint64_t>();
    }
    if (doc.contains("profile")) {
        const Json& v = doc.at("profile");
        if (!v.is_string() || !trackingProfile(v.get_ref<const std::string&>())) {
            throw ScriptError("\"profile\" must be one of the tracking profiles " +
                              trackingProfileNamesText() + ", " + found(v));
        }
        script.profile = v.get<std::string>();
    }
    if (doc.contains("defaults")) {
        script.defaults = readDefaults(doc.at("defaults"));
    }
    if (!doc.contains("steps")) {
        throw ScriptError("\"steps\" is missing: a script needs its list of steps");
    }
    const Json& steps = doc.at("steps");
    if (!steps.is_array()) {
        throw ScriptError("\"steps\" must be a list of steps, " + found(steps));
    }
    std::map<std::string, std::size_t> snapshots;
    script.steps.reserve(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        script.steps.push_back(readStep(steps[i], i));
        // A second snapshot of the same name would overwrite the first.
        if (const auto* s = std::get_if<SnapshotStep>(&script.steps.back())) {
            const auto [it, added] = snapshots.emplace(s->name, i);
            if (!added) {
                throw ScriptError(stepPlace(i, "snapshot") + ": " + shortQuoted(s->name) +
                                  " is already written by step " + std::to_string(it->second + 1));
            }
        }
    }
    return script;
}

} // namespace

std::string_view scriptControlName(ScriptControl control) {
    return kScriptControlNames[static_cast<std::size_t>(control)];
}

std::string_view scriptStepKind(const ScriptStep& step) {
    return kStepKinds[step.index()];
}

bool LastMeasurementCheck::holds(double measured, double truth) const {
    if (!std::isfinite(measured) || !std::isfinite(truth)) {
        return false;
    }
    const double allowed =
        toleranceKind == Tolerance::absolute ? tolerance : std::fabs(truth) * tolerance / 100.0;
    return std::fabs(measured - truth) <= allowed;
}

std::optional<NamedPoint> splitNamedPoint(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    const std::string_view point = name.substr(dot + 1);
    NamedPoint out{std::string(name.substr(0, dot)), std::nullopt};
    if (point == "center") {
        return out;
    }
    if (point.size() == 7 && point.substr(0, 6) == "corner" && point[6] >= '0' && point[6] <= '3') {
        out.corner = point[6] - '0';
        return out;
    }
    return std::nullopt;
}

std::string scriptStepPlace(const Script& script, std::size_t index) {
    return script.source + ": " +
           stepPlace(index, index < script.steps.size() ? scriptStepKind(script.steps[index])
                                                        : std::string_view{});
}

ScriptLoad parseScript(std::string_view text, std::string_view fileNameForMessages) {
    const std::string source(fileNameForMessages);
    try {
        if (text.size() > kScriptMaximumBytes) {
            return {std::nullopt, source + ": larger than " + std::to_string(kScriptMaximumBytes) +
                                      " bytes, the most a script may hold"};
        }
        JsonParse parsed = parseJson(text, kScriptMaximumDepth, DuplicateKeys::refuse);
        if (!parsed.value) {
            return {std::nullopt, source + ": " + parsed.error};
        }
        Script script = readScript(*parsed.value);
        script.source = source;
        return {std::move(script), {}};
    } catch (const ScriptError& e) {
        return {std::nullopt, source + ": " + e.what()};
    } catch (const std::bad_alloc&) {
        return {std::nullopt, source + ": out of memory while reading the script"};
    } catch (const std::exception& e) {
        return {std::nullopt, source + ": " + e.what()};
    }
}

namespace {

ScriptLoad loadScriptFile(const std::filesystem::path& path) {
    const std::string source = path.string();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        return {std::nullopt, source + ": cannot be read (no such file)"};
    }
    if (std::filesystem::is_directory(status)) {
        return {std::nullopt, source + ": is a folder, not a script"};
    }
    if (!std::filesystem::is_regular_file(status)) {
        return {std::nullopt, source + ": is not a regular file"};
    }
    // The same bounded read as every other file the app takes in: the limit holds for what is
    // read, not only for the size measured first.
    const FileContents file = readFileWithLimit(path, kScriptMaximumBytes, "a script");
    if (file.missing) {
        return {std::nullopt, source + ": cannot be read (no such file)"};
    }
    if (!file.error.empty()) {
        return {std::nullopt, file.error};
    }
    const std::string& text = file.text;
    return parseScript(text, source);
}

} // namespace

ScriptLoad loadScript(const std::filesystem::path& path) {
    try {
        return loadScriptFile(path);
    } catch (const std::bad_alloc&) {
        return {std::nullopt, path.string() + ": out of memory while reading the script"};
    } catch (const std::exception& e) {
        return {std::nullopt, path.string() + ": cannot be read (" + e.what() + ")"};
    }
}

} // namespace vantri
