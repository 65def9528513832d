#include "backends/sim/SimTexture.h"

#include "backends/sim/SimRandom.h"

#include <algorithm>
#include <cmath>

namespace vantri {

namespace {

constexpr std::array<std::pair<SimTexture, std::string_view>, 5> kNames{{
    {SimTexture::wood, "wood"},
    {SimTexture::fabric, "fabric"},
    {SimTexture::paper, "paper"},
    {SimTexture::paint, "paint"},
    {SimTexture::none, "none"},
}};

// Smooth value noise on a unit lattice, 0...1.
float valueNoise(float x, float y, std::uint64_t salt) {
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const auto corner = [&](float cx, float cy) {
        const auto ix = static_cast<std::uint64_t>(static_cast<std::int64_t>(cx));
        const auto iy = static_cast<std::uint64_t>(static_cast<std::int64_t>(cy));
        return static_cast<float>(simHash(simHash(ix, iy), salt) >> 40) * 0x1.0p-24f;
    };
    float tx = x - fx;
    float ty = y - fy;
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const float a = corner(fx, fy) + (corner(fx + 1, fy) - corner(fx, fy)) * tx;
    const float b = corner(fx, fy + 1) + (corner(fx + 1, fy + 1) - corner(fx, fy + 1)) * tx;
    return a + (b - a) * ty;
}

SimColor scaled(const SimColor& c, float k) {
    return {std::clamp(c[0] * k, 0.0f, 1.0f), std::clamp(c[1] * k, 0.0f, 1.0f),
            std::clamp(c[2] * k, 0.0f, 1.0f)};
}

} // namespace

std::string_view toString(SimTexture texture) {
    for (const auto& [value, name] : kNames) {
        if (value == texture) {
            return name;
        }
    }
    return "none";
}

std::optional<SimTexture> simTextureFromString(std::string_view text) {
    for (const auto& [value, name] : kNames) {
        if (name == text) {
            return value;
        }
    }
    return std::nullopt;
}

float featureDensity(SimTexture texture) {
    switch (texture) {
    case SimTexture::wood:
        return 1.0f;
    case SimTexture::fabric:
        return 0.9f;
    case SimTexture::paper:
        return 0.6f;
    case SimTexture::paint:
        return 0.05f;
    case SimTexture::none:
        return 0.0f;
    }
    return 0.0f;
}

SimColor defaultColor(SimTexture texture) {
    switch (texture) {
    case SimTexture::wood:
        return {0.55f, 0.38f, 0.22f};
    case SimTexture::fabric:
        return {0.45f, 0.20f, 0.18f};
    case SimTexture::paper:
        return {0.92f, 0.90f, 0.84f};
    case SimTexture::paint:
        return {0.85f, 0.84f, 0.80f};
    case SimTexture::none:
        return {1.0f, 1.0f, 1.0f};
    }
    return {1.0f, 1.0f, 1.0f};
}

SimColor textureColor(SimTexture texture, const SimColor& base, float u, float v) {
    switch (texture) {
    case SimTexture::wood: {
        // Grain along u: bands bent by low-frequency noise, with fine streaks.
        const float bend = valueNoise(u * 2.0f, v * 8.0f, 1) * 6.0f;
        const float rings = 0.5f + 0.5f * std::sin((v * 90.0f + bend) * 1.7f);
        const float streak = valueNoise(u * 40.0f, v * 300.0f, 2);
        return scaled(base, 0.78f + 0.22f * rings + 0.12f * (streak - 0.5f));
    }
    case SimTexture::fabric: {
        // A plain weave: alternating threads every 2 mm, with some unevenness.
        const bool warp = (static_cast<long>(std::floor(u * 500.0f)) +
                           static_cast<long>(std::floor(v * 500.0f))) %
                              2 ==
                          0;
        const float uneven = valueNoise(u * 60.0f, v * 60.0f, 3);
        return scaled(base, (warp ? 0.92f : 1.05f) + 0.15f * (uneven - 0.5f));
    }
    case SimTexture::paper: {
        const float fibres = valueNoise(u * 400.0f, v * 120.0f, 4);
        const float print = valueNoise(u * 25.0f, v * 60.0f, 5) > 0.72f ? 0.35f : 1.0f;
        return scaled(base, print * (0.95f + 0.08f * fibres));
    }
    case SimTexture::paint:
        return scaled(base, 0.97f + 0.04f * valueNoise(u * 30.0f, v * 30.0f, 6));
    case SimTexture::none:
        return base;
    }
    return base;
}

} // namespace vantri
