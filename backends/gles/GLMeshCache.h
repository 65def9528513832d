// The unit shapes the scene's geometries are drawn from, built once per tessellation and kept
// on the GPU: a sphere of radius 1, a cylinder of radius 1 and height 1 along y, a 1 x 1 plane
// facing +z and a text slab (front and back faces of a unit box). A geometry's sizes go into
// its model matrix, so a line whose length changes every frame never rebuilds a mesh.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

namespace vantri {

// One drawable range of a mesh, drawn with one material.
struct GLMeshPart {
    int firstIndex = 0;
    int indexCount = 0;
};

struct GLMesh {
    unsigned vertexArray = 0;
    unsigned vertexBuffer = 0;
    unsigned indexBuffer = 0;
    // Sphere: one part. Cylinder: side, top cap, bottom cap. Plane: one. Text: front, back.
    GLMeshPart parts[3];
    int partCount = 0;
    // The mesh's box in its own space, for the screen area it can cover.
    float boundsMin[3] = {0, 0, 0};
    float boundsMax[3] = {0, 0, 0};
};

class GLMeshCache {
public:
    GLMeshCache() = default;
    ~GLMeshCache();
    GLMeshCache(const GLMeshCache&) = delete;
    GLMeshCache& operator=(const GLMeshCache&) = delete;

    // Segment counts are clamped to what the scene graph allows and to a sane maximum.
    const GLMesh& sphere(int segmentCount);
    const GLMesh& cylinder(int radialSegmentCount, int heightSegmentCount);
    const GLMesh& plane();
    const GLMesh& textSlab();

    // Vertex layout shared by every mesh: position, normal, texture coordinates.
    static constexpr int kPositionAttribute = 0;
    static constexpr int kNormalAttribute = 1;
    static constexpr int kTexCoordAttribute = 2;

private:
    enum class Kind { sphere, cylinder, plane, textSlab };
    using Key = std::tuple<Kind, int, int>;
    std::map<Key, GLMesh> meshes_;
};

} // namespace vantri
