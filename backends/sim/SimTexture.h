// The procedural textures of simulated surfaces. A texture decides how many feature points the
// tracker finds on a surface, and what the surface looks like in the camera picture.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vantri {

enum class SimTexture { wood, fabric, paper, paint, none };

// Linear RGB, 0...1.
using SimColor = std::array<float, 3>;

std::string_view toString(SimTexture texture);
std::optional<SimTexture> simTextureFromString(std::string_view text);

// The share of the surface's visible details that the tracker picks up, 0...1: grain and weave
// are easy to track, paper less so, a painted wall hardly at all, and a blank area not at all.
float featureDensity(SimTexture texture);

// The colour the surface takes when the file gives none.
SimColor defaultColor(SimTexture texture);

// The colour at (u, v) metres on the surface, for drawing the camera picture.
SimColor textureColor(SimTexture texture, const SimColor& base, float u, float v);

} // namespace vantri
