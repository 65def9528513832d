// Reading a world from its JSON file (the format is described in docs/worlds.md). Parsing
// never throws: a bad file gives no world and one message naming the file and the field.
#pragma once

#include "backends/sim/SimWorld.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantri {

// A world is a room written by hand: a few dozen surfaces and keyframes. A larger file, or one
// nested deeper, is refused before it is read whole.
inline constexpr std::uintmax_t kMaxWorldFileBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxWorldDepth = 16;

struct SimWorldLoad {
    std::optional<SimWorld> world;
    std::string error; // empty when the world was read
};

SimWorldLoad parseSimWorld(std::string_view text, std::string_view sourceName);
SimWorldLoad loadSimWorld(const std::filesystem::path& path);

// The built-in living room in the main bundle's resources (worlds/living-room.json).
std::filesystem::path defaultSimWorldPath();

// The built-in rooms by their file names without ".json" ("kitchen"), sorted.
std::vector<std::string> builtInSimWorldNames();

// The world file a name stands for: a name without a folder that is a built-in world's file
// name ("kitchen.json", or "kitchen" without its extension); otherwise a path, relative to
// `folder` unless absolute.
std::filesystem::path simWorldPath(const std::filesystem::path& named,
                                   const std::filesystem::path& folder);

} // namespace vantri
