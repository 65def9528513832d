// The camera picture of a simulated room: every surface as a quad with its procedural texture
// (made once per world on the CPU from the same texture functions the tracker uses), lit with
// one fixed soft light so that faces at different angles read apart.
#pragma once

#include "backends/sim/SimWorld.h"

#include <memory>
#include <vector>

namespace vantri {

class GLWorldBackdrop {
public:
    // Texture detail per texture kind (metres per texel) and the largest side of a texture.
    static constexpr int kMaxTextureSide = 1024;

    // Uploads the world's surfaces and textures; with the context current.
    explicit GLWorldBackdrop(const SimWorld& world);
    ~GLWorldBackdrop();
    GLWorldBackdrop(const GLWorldBackdrop&) = delete;
    GLWorldBackdrop& operator=(const GLWorldBackdrop&) = delete;

    // Draws with the bound program (position at attribute 0, texture coordinates at 2); sets
    // the sampler's texture, `shadeUniform` and the surface's normal (`normalUniform`, a vec3;
    // -1 for none) per surface. Surfaces turned away from `eye`
    // are skipped and the rest drawn nearest first, so hidden parts of the room cost little.
    void draw(int shadeUniform, int normalUniform, const SCNVector3& eye);

    // Light falling on a surface facing `normal`, 0...1.
    static float shade(const SCNVector3& normal);

private:
    struct Surface {
        unsigned texture = 0;
        int firstIndex = 0;
        float shade = 1.0f;
        SimSurface geometry;
    };

    unsigned vertexArray_ = 0;
    unsigned vertexBuffer_ = 0;
    unsigned indexBuffer_ = 0;
    std::vector<Surface> surfaces_;
    std::vector<std::pair<float, const Surface*>> order_; // reused every frame
};

// One surface's texture, rows along v from -halfV, each row along u from -halfU: straight RGBA.
// Exposed for tests.
struct SimSurfacePicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};
SimSurfacePicture renderSurfaceTexture(const SimSurface& surface);

} // namespace vantri
