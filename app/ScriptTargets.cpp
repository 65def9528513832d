#include "app/ScriptTargets.h"

#include "backends/sim/SimWorldFile.h"
#include "platform/foundation/JsonFields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace vantri {

namespace {

constexpr std::size_t kNearestNames = 3;
// Closer than this, an aim from a point at itself has no direction to look in.
constexpr float kMinimumAimDistance = 0.01f;

std::string metres(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The world's surface names closest to `wanted`, in the world's order among equals.
std::string nearestNames(const SimWorld& world, std::string_view wanted) {
    std::vector<std::pair<std::size_t, std::size_t>> ranked; // distance, index
    for (std::size_t i = 0; i < world.surfaces.size(); ++i) {
        ranked.emplace_back(editDistance(wanted, world.surfaces[i].name), i);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (std::size_t k = 0; k < std::min(kNearestNames, ranked.size()); ++k) {
        out += (k == 0 ? "" : ", ") + shortQuoted(world.surfaces[ranked[k].second].name);
    }
    return out;
}

void fail(std::string* error, std::string message) {
    if (error) {
        *error = std::move(message);
    }
}

bool finite(const SCNVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

std::optional<SCNVector3> resolveTarget(const SimWorld& world, const std::string& name, float inset,
                                        std::string* error) {
    const auto point = splitNamedPoint(name);
    if (!point) {
        fail(error, shortQuoted(name) + " names no point; write \"<surface>.center\" or "
                                        "\"<surface>.corner0\" to \"corner3\"");
        return std::nullopt;
    }
    const SimSurface* surface = world.surface(point->surface);
    if (!surface) {
        fail(error, shortQuoted(name) + ": the world " + shortQuoted(world.name) +
                        " has no surface " + shortQuoted(point->surface) +
                        "; the nearest names are " + nearestNames(world, point->surface));
        return std::nullopt;
    }
    if (!point->corner) {
        if (inset != 0.0f) {
            fail(error, shortQuoted(name) + ": an inset moves a corner, not the centre");
            return std::nullopt;
        }
        return surface->center;
    }
    const float limit = std::min(surface->halfU, surface->halfV);
    if (!(inset >= 0.0f && inset < limit)) {
        fail(error, shortQuoted(name) + ": an inset of " + metres(inset) + " m is too large for " +
                        shortQuoted(surface->name) + " (" + metres(surface->width()) + " x " +
                        metres(surface->height()) +
                        " m); it must stay below half its shorter side, " + metres(limit) + " m");
        return std::nullopt;
    }
    // Corner order as SimSurface::corners(): (-u, -v), (+u, -v), (+u, +v), (-u, +v).
    constexpr float kSignU[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    constexpr float kSignV[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    const int c = *point->corner;
    return surface->pointAt(kSignU[c] * (surface->halfU - inset),
                            kSignV[c] * (surface->halfV - inset));
}

std::optional<SCNVector3> resolveTarget(const SimWorld& world, const ScriptTarget& target,
                                        float inset, std::string* error) {
    if (const auto* name = std::get_if<std::string>(&target)) {
        return resolveTarget(world, *name, inset, error);
    }
    if (inset != 0.0f) {
        fail(error, "an inset moves a corner of a surface, not a point");
        return std::nullopt;
    }
    return std::get<SCNVector3>(target);
}

std::vector<std::string> validateScript(const Script& script, const SimWorld& world) {
    std::vector<std::string> errors;
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        const ScriptStep& step = script.steps[i];
        if (const auto* aim = std::get_if<AimStep>(&step)) {
            std::string error;
            const auto target = resolveTarget(world, aim->target, aim->inset, &error);
            if (!target) {
                errors.push_back(scriptStepPlace(script, i) + ": " + error);
            } else if (!finite(*target)) {
                errors.push_back(scriptStepPlace(script, i) + ": \"aim\" is not a finite point");
            } else if (aim->from && aim->from->distance(*target) < kMinimumAimDistance) {
                errors.push_back(scriptStepPlace(script, i) +
                                 ": \"from\" is the target itself; the camera must stand "
                                 "away from what it looks at");
            }
        } else if (const auto* tap = std::get_if<TapStep>(&step)) {
            const auto* point = std::get_if<CGPoint>(&tap->target);
            const CGSize screen = world.camera.screen;
            if (point && !(point->x < screen.width && point->y < screen.height)) {
                std::ostringstream text;
                text << scriptStepPlace(script, i) << ": \"tap\" [" << point->x << ", " << point->y
                     << "] lies off the " << screen.width << " x " << screen.height
                     << " point screen of " << shortQuoted(world.name);
                errors.push_back(text.str());
            }
        }
    }
    return errors;
}

std::filesystem::path scriptWorldPath(const Script& script,
                                      const std::filesystem::path& scriptPath) {
    if (!script.world) {
        return defaultSimWorldPath();
    }
    return simWorldPath(*script.world, scriptPath.parent_path());
}

} // namespace vantri
