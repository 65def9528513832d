#include "backends/gles/GLMeshCache.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantri {

namespace {

constexpr int kMaxSegments = 256;
constexpr double kPi = 3.14159265358979323846;

struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<GLMeshPart> parts;

    void beginPart() { parts.push_back({static_cast<int>(indices.size()), 0}); }
    void endPart() {
        parts.back().indexCount = static_cast<int>(indices.size()) - parts.back().firstIndex;
    }
    std::uint32_t add(Vertex v) {
        vertices.push_back(v);
        return static_cast<std::uint32_t>(vertices.size() - 1);
    }
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        indices.insert(indices.end(), {a, b, c, a, c, d});
    }
};

GLMesh upload(const MeshData& data) {
    GLMesh mesh;
    glGenVertexArrays(1, &mesh.vertexArray);
    glBindVertexArray(mesh.vertexArray);
    glGenBuffers(1, &mesh.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &mesh.indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(GLMeshCache::kPositionAttribute);
    glVertexAttribPointer(GLMeshCache::kPositionAttribute, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(GLMeshCache::kNormalAttribute);
    glVertexAttribPointer(GLMeshCache::kNormalAttribute, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(GLMeshCache::kTexCoordAttribute);
    glVertexAttribPointer(GLMeshCache::kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, uv)));
    glBindVertexArray(0);
    for (const Vertex& v : data.vertices) {
        for (int k = 0; k < 3; ++k) {
            mesh.boundsMin[k] = std::min(mesh.boundsMin[k], v.position[k]);
            mesh.boundsMax[k] = std::max(mesh.boundsMax[k], v.position[k]);
        }
    }
    mesh.partCount = static_cast<int>(std::min<std::size_t>(data.parts.size(), 3));
    for (int i = 0; i < mesh.partCount; ++i) {
        mesh.parts[i] = data.parts[static_cast<std::size_t>(i)];
    }
    return mesh;
}

MeshData makeSphere(int segments) {
    MeshData d;
    const int slices = segments;
    const int stacks = std::max(2, segments / 2);
    d.beginPart();
    for (int i = 0; i <= stacks; ++i) {
        const double theta = kPi * i / stacks; // from the north pole
        for (int j = 0; j <= slices; ++j) {
            const double phi = 2.0 * kPi * j / slices;
            const float x = static_cast<float>(std::sin(theta) * std::sin(phi));
            const float y = static_cast<float>(std::cos(theta));
            const float z = static_cast<float>(std::sin(theta) * std::cos(phi));
            d.add({{x, y, z}, {x, y, z}, {float(j) / slices, 1.0f - float(i) / stacks}});
        }
    }
    const auto at = [&](int i, int j) { return static_cast<std::uint32_t>(i * (slices + 1) + j); };
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            // Counter-clockwise seen from outside.
            d.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    d.endPart();
    return d;
}

MeshData makeCylinder(int radial, int heightSegments) {
    MeshData d;
    d.beginPart();
    for (int i = 0; i <= heightSegments; ++i) {
        const float y = 0.5f - float(i) / heightSegments;
        for (int j = 0; j <= radial; ++j) {
            const double phi = 2.0 * kPi * j / radial;
            const float x = static_cast<float>(std::sin(phi));
            const float z = static_cast<float>(std::cos(phi));
            d.add({{x, y, z}, {x, 0, z}, {float(j) / radial, float(i) / heightSegments}});
        }
    }
    const auto at = [&](int i, int j) { return static_cast<std::uint32_t>(i * (radial + 1) + j); };
    for (int i = 0; i < heightSegments; ++i) {
        for (int j = 0; j < radial; ++j) {
            d.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    d.endPart();
    for (const float side : {1.0f, -1.0f}) {
        d.beginPart();
        const std::uint32_t centre = d.add({{0, 0.5f * side, 0}, {0, side, 0}, {0.5f, 0.5f}});
        const std::uint32_t first = static_cast<std::uint32_t>(d.vertices.size());
        for (int j = 0; j <= radial; ++j) {
            const double phi = 2.0 * kPi * j / radial;
            const float x = static_cast<float>(std::sin(phi));
            const float z = static_cast<float>(std::cos(phi));
            d.add({{x, 0.5f * side, z}, {0, side, 0}, {0.5f + 0.5f * x, 0.5f - 0.5f * z}});
        }
        for (int j = 0; j < radial; ++j) {
            const std::uint32_t a = first + static_cast<std::uint32_t>(j);
            if (side > 0) {
                d.indices.insert(d.indices.end(), {centre, a, a + 1});
            } else {
                d.indices.insert(d.indices.end(), {centre, a + 1, a});
            }
        }
        d.endPart();
    }
    return d;
}

MeshData makePlane() {
    MeshData d;
    d.beginPart();
    const auto a = d.add({{-0.5f, -0.5f, 0}, {0, 0, 1}, {0, 0}});
    const auto b = d.add({{0.5f, -0.5f, 0}, {0, 0, 1}, {1, 0}});
    const auto c = d.add({{0.5f, 0.5f, 0}, {0, 0, 1}, {1, 1}});
    const auto e = d.add({{-0.5f, 0.5f, 0}, {0, 0, 1}, {0, 1}});
    d.quad(a, b, c, e);
    d.endPart();
    return d;
}

// x and y in [0, 1] with texture coordinates to match (t = 0 at the top row of a text
// picture, which lies at y = 1), the front at z = 1 and the back at z = 0.
MeshData makeTextSlab() {
    MeshData d;
    d.beginPart();
    const auto a = d.add({{0, 0, 1}, {0, 0, 1}, {0, 1}});
    const auto b = d.add({{1, 0, 1}, {0, 0, 1}, {1, 1}});
    const auto c = d.add({{1, 1, 1}, {0, 0, 1}, {1, 0}});
    const auto e = d.add({{0, 1, 1}, {0, 0, 1}, {0, 0}});
    d.quad(a, b, c, e);
    d.endPart();
    d.beginPart();
    const auto f = d.add({{0, 0, 0}, {0, 0, -1}, {0, 1}});
    const auto g = d.add({{1, 0, 0}, {0, 0, -1}, {1, 1}});
    const auto h = d.add({{1, 1, 0}, {0, 0, -1}, {1, 0}});
    const auto k = d.add({{0, 1, 0}, {0, 0, -1}, {0, 0}});
    d.quad(f, k, h, g);
    d.endPart();
    return d;
}

} // namespace

GLMeshCache::~GLMeshCache() {
    for (auto& [key, mesh] : meshes_) {
        glDeleteVertexArrays(1, &mesh.vertexArray);
        glDeleteBuffers(1, &mesh.vertexBuffer);
        glDeleteBuffers(1, &mesh.indexBuffer);
    }
}

const GLMesh& GLMeshCache::sphere(int segmentCount) {
    const int segments = std::clamp(segmentCount, 3, kMaxSegments);
    const Key key{Kind::sphere, segments, 0};
    auto it = meshes_.find(key);
    if (it == meshes_.end()) {
        it = meshes_.emplace(key, upload(makeSphere(segments))).first;
    }
    return it->second;
}

const GLMesh& GLMeshCache::cylinder(int radialSegmentCount, int heightSegmentCount) {
    const int radial = std::clamp(radialSegmentCount, 3, kMaxSegments);
    const int height = std::clamp(heightSegmentCount, 1, kMaxSegments);
    const Key key{Kind::cylinder, radial, height};
    auto it = meshes_.find(key);
    if (it == meshes_.end()) {
        it = meshes_.emplace(key, upload(makeCylinder(radial, height))).first;
    }
    return it->second;
}

const GLMesh& GLMeshCache::plane() {
    const Key key{Kind::plane, 0, 0};
    auto it = meshes_.find(key);
    if (it == meshes_.end()) {
        it = meshes_.emplace(key, upload(makePlane())).first;
    }
    return it->second;
}

const GLMesh& GLMeshCache::textSlab() {
    const Key key{Kind::textSlab, 0, 0};
    auto it = meshes_.find(key);
    if (it == meshes_.end()) {
        it = meshes_.emplace(key, upload(makeTextSlab())).first;
    }
    return it->second;
}

} // namespace vantri
