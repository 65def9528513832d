#include "backends/gles/GLWorldBackdrop.h"

#include "backends/gles/GLMeshCache.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

namespace vantri {

namespace {

struct TextureDetail {
    float texel; // metres per texel
    int samples; // per side within a texel: fine weave and fibres are averaged, not aliased
};

TextureDetail detailFor(SimTexture texture) {
    switch (texture) {
    case SimTexture::wood:
        return {0.004f, 1};
    case SimTexture::fabric:
        return {0.004f, 2};
    case SimTexture::paper:
        return {0.002f, 2};
    case SimTexture::paint:
        return {0.02f, 1};
    case SimTexture::none:
        return {1.0e9f, 1};
    }
    return {0.02f, 1};
}

std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

struct Vertex {
    float position[3];
    float uv[2];
};

} // namespace

SimSurfacePicture renderSurfaceTexture(const SimSurface& surface) {
    SimSurfacePicture picture;
    const TextureDetail detail = detailFor(surface.texture);
    const auto texels = [&](float side) {
        const float count = std::ceil(std::max(side, 0.0f) / detail.texel);
        return static_cast<int>(std::clamp(count, 1.0f, float(GLWorldBackdrop::kMaxTextureSide)));
    };
    picture.width = texels(surface.width());
    picture.height = texels(surface.height());
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    const float du = surface.width() / picture.width;
    const float dv = surface.height() / picture.height;
    const int n = detail.samples;
    std::uint8_t* out = picture.rgba.data();
    for (int j = 0; j < picture.height; ++j) {
        for (int i = 0; i < picture.width; ++i) {
            float sum[3] = {0, 0, 0};
            for (int sj = 0; sj < n; ++sj) {
                for (int si = 0; si < n; ++si) {
                    const float a = -surface.halfU + (i + (si + 0.5f) / n) * du;
                    const float b = -surface.halfV + (j + (sj + 0.5f) / n) * dv;
                    const SimColor c = textureColor(surface.texture, surface.color, a, b);
                    sum[0] += c[0];
                    sum[1] += c[1];
                    sum[2] += c[2];
                }
            }
            const float k = 1.0f / float(n * n);
            *out++ = toByte(sum[0] * k);
            *out++ = toByte(sum[1] * k);
            *out++ = toByte(sum[2] * k);
            *out++ = 255;
        }
    }
    return picture;
}

float GLWorldBackdrop::shade(const SCNVector3& normal) {
    // A soft light from above, a little from the front right: floors brightest, walls facing
    // it next, ceilings and walls turned away darkest, so a box's faces read apart.
    const SCNVector3 light = SCNVector3{0.35f, 1.0f, 0.55f}.normalized();
    return 0.70f + 0.30f * std::max(0.0f, normal.normalized().dot(light));
}

GLWorldBackdrop::GLWorldBackdrop(const SimWorld& world) {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    for (const SimSurface& s : world.surfaces) {
        if (!(s.halfU > 0.0f) || !(s.halfV > 0.0f)) {
            continue;
        }
        Surface surface;
        surface.firstIndex = static_cast<int>(indices.size());
        surface.shade = shade(s.normal);
        surface.geometry = s;
        const auto base = static_cast<std::uint32_t>(vertices.size());
        const auto corners = s.corners();
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            vertices.push_back({{corners[k].x, corners[k].y, corners[k].z}, {uv[k][0], uv[k][1]}});
        }
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});

        const SimSurfacePicture picture = renderSurfaceTexture(s);
        glGenTextures(1, &surface.texture);
        glBindTexture(GL_TEXTURE_2D, surface.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, picture.rgba.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glGenerateMipmap(GL_TEXTURE_2D);
        // Bilinear from the nearest mipmap level: on a software rasteriser the camera picture
        // is most of a frame's cost, and blending two levels buys little on these textures.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        surfaces_.push_back(surface);
    }

    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(GLMeshCache::kPositionAttribute);
    glVertexAttribPointer(GLMeshCache::kPositionAttribute, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(GLMeshCache::kTexCoordAttribute);
    glVertexAttribPointer(GLMeshCache::kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, uv)));
    glBindVertexArray(0);
}

GLWorldBackdrop::~GLWorldBackdrop() {
    for (const Surface& s : surfaces_) {
        glDeleteTextures(1, &s.texture);
    }
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteBuffers(1, &vertexBuffer_);
    glDeleteBuffers(1, &indexBuffer_);
}

void GLWorldBackdrop::draw(int shadeUniform, int normalUniform, const SCNVector3& eye) {
    order_.clear();
    for (const Surface& s : surfaces_) {
        const SimSurface& g = s.geometry;
        const SCNVector3 d = eye - g.center;
        const float height = d.dot(g.normal);
        if (!(height > 0.0f)) {
            continue;
        }
        const float a = std::clamp(d.dot(g.u), -g.halfU, g.halfU);
        const float b = std::clamp(d.dot(g.v), -g.halfV, g.halfV);
        order_.emplace_back((eye - g.pointAt(a, b)).length(), &s);
    }
    std::sort(order_.begin(), order_.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    glBindVertexArray(vertexArray_);
    glActiveTexture(GL_TEXTURE0);
    for (const auto& [distance, s] : order_) {
        glBindTexture(GL_TEXTURE_2D, s->texture);
        glUniform1f(shadeUniform, s->shade);
        if (normalUniform >= 0) {
            const SCNVector3 n = s->geometry.normal.normalized();
            glUniform3f(normalUniform, n.x, n.y, n.z);
        }
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<std::size_t>(s->firstIndex) *
                                                     sizeof(std::uint32_t)));
    }
    glBindVertexArray(0);
}

} // namespace vantri
