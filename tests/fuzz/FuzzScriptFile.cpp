// Scripts are outside input (written by hand, shared, generated): whatever one holds, reading it
// must not crash or throw, every refusal must name the file, and a script that was read must hold
// only what the format allows, so that the runner can trust it without checking again.
#include "app/Script.h"
#include "app/ScriptTargets.h"
#include "app/ScriptTruth.h"
#include "backends/sim/SimWorldFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

namespace {

using namespace vantri;

// A room of its own, so that the target runs without the app's resources.
const SimWorld& room() {
    static const SimWorld world = *parseSimWorld(R"({"name": "fuzz room", "surfaces": [
        {"name": "floor", "type": "plane", "center": [0, 0, 0], "size": [5, 4]},
        {"name": "rug", "type": "plane", "center": [0, 0.005, 1], "size": [2, 1.4]},
        {"name": "table", "type": "box", "center": [0, 0.73, -0.3], "size": [1.2, 0.04, 0.8]}]})",
                                                 "room.json")
                                       .world;
    return world;
}

bool finite(const SCNVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool within(double v, double min, double max) {
    return std::isfinite(v) && v >= min && v <= max;
}

bool sound(const Script& script) {
    std::set<std::string> snapshots;
    for (const ScriptStep& step : script.steps) {
        if (const auto* wait = std::get_if<WaitStep>(&step)) {
            if (!within(wait->seconds, 0.0, kScriptMaximumWait)) {
                return false;
            }
        } else if (const auto* aim = std::get_if<AimStep>(&step)) {
            if (!within(aim->seconds, 0.0, kScriptMaximumAimDuration) ||
                !within(aim->inset, 0.0, 1000.0) || (aim->from && !finite(*aim->from))) {
                return false;
            }
            if (const auto* point = std::get_if<SCNVector3>(&aim->target)) {
                if (!finite(*point) || aim->inset != 0.0f) {
                    return false;
                }
            } else if (!splitNamedPoint(std::get<std::string>(aim->target))) {
                return false;
            }
        } else if (const auto* tap = std::get_if<TapStep>(&step)) {
            if (const auto* p = std::get_if<CGPoint>(&tap->target)) {
                if (!within(p->x, 0.0, kScriptMaximumCoordinate) ||
                    !within(p->y, 0.0, kScriptMaximumCoordinate)) {
                    return false;
                }
            } else if (const auto* button = std::get_if<AlertButton>(&tap->target)) {
                if (button->title.empty()) {
                    return false;
                }
            }
        } else if (const auto* expect = std::get_if<ExpectStep>(&step)) {
            if (!expect->label && !expect->mode && !expect->placeEnabled && !expect->message &&
                !expect->last) {
                return false;
            }
            if (expect->last && !within(expect->last->tolerance, 0.0, 1e6)) {
                return false;
            }
        } else {
            const auto& name = std::get<SnapshotStep>(step).name;
            if (name.size() <= 4 || name.front() == '.' ||
                name.find_first_of("/\\") != std::string::npos ||
                name.compare(name.size() - 4, 4, ".png") != 0 || !snapshots.insert(name).second) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ScriptLoad load = parseScript(text, "fuzz.json");
    if (!load.script) {
        if (load.error.rfind("fuzz.json: ", 0) != 0) {
            std::abort(); // every message names the file
        }
        return 0;
    }
    if (!load.error.empty() || !sound(*load.script)) {
        std::abort();
    }
    // Checking against a world never throws, and every step it lets through aims somewhere real.
    const Script& script = *load.script;
    const auto errors = validateScript(script, room());
    std::vector<SCNVector3> targets;
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        if (const auto* aim = std::get_if<AimStep>(&script.steps[i])) {
            const auto target = resolveTarget(room(), aim->target, aim->inset, nullptr);
            const std::string place = scriptStepPlace(script, i) + ": ";
            bool named = false;
            for (const auto& e : errors) {
                named = named || e.rfind(place, 0) == 0;
            }
            if (target && finite(*target)) {
                targets.push_back(*target);
            } else if (!named) {
                std::abort(); // an aim that cannot resolve must have been reported
            }
        }
    }
    if (targets.size() >= 2 && !std::isfinite(trueLength(targets[0], targets[1]))) {
        std::abort();
    }
    if (!std::isfinite(trueArea(targets))) {
        std::abort();
    }
    return 0;
}
