// A script's named points on the surfaces of its world, and the checks of a script that need the
// world: every aim must land on a surface the world has, every tap on its screen.
#pragma once

#include "app/Script.h"
#include "backends/sim/SimWorld.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantri {

// The point `name` ("<surface>.center", "<surface>.corner0" to "corner3") of `world`. Corners
// follow SimSurface::corners(): (-u, -v), (+u, -v), (+u, +v), (-u, +v). `inset` moves a corner
// `inset` metres in from each of the two edges that meet there, along the surface's u and v,
// towards its centre; it must be 0 for the centre and less than half the surface's shorter side.
// Absent, with `error` (when given) saying why, for a name of no such shape, a surface the world
// lacks (naming the nearest it has) or an inset out of range.
std::optional<SCNVector3> resolveTarget(const SimWorld& world, const std::string& name, float inset,
                                        std::string* error);
// A point target as it is; a named one as above.
std::optional<SCNVector3> resolveTarget(const SimWorld& world, const ScriptTarget& target,
                                        float inset, std::string* error);

// Every problem of `script` in `world`, each naming the file and the step: an aim at a point the
// world lacks, an aim from the target itself, a tap off the world's screen. Empty when the script
// can run there.
std::vector<std::string> validateScript(const Script& script, const SimWorld& world);

// The world file the script runs in: the living room when it names none; a built-in world's
// name (resources/worlds, see simWorldPath); otherwise a path, relative to the folder of the
// script at `scriptPath`.
std::filesystem::path scriptWorldPath(const Script& script,
                                      const std::filesystem::path& scriptPath);

} // namespace vantri
