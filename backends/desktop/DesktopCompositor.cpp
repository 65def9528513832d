#include "backends/desktop/DesktopCompositor.h"

#include "backends/gles/GLProgram.h"

#include <GLES3/gl3.h>

#include <algorithm>

namespace vantri {

namespace {

// A quad made from the vertex index alone: no buffers to keep. Row 0 of a picture is its top.
constexpr const char* kVertex = R"(#version 300 es
uniform vec4 uRect;
uniform vec2 uRows;
out vec2 vTexCoord;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vTexCoord = vec2(corner.x, mix(uRows.y, uRows.x, corner.y));
    gl_Position = vec4(mix(uRect.xy, uRect.zw, corner), 0.0, 1.0);
}
)";

constexpr const char* kFragment = R"(#version 300 es
precision mediump float;
in vec2 vTexCoord;
uniform sampler2D uTexture;
uniform vec4 uTint;
uniform bool uTextured;
out vec4 fragColor;
void main() {
    fragColor = uTextured ? texture(uTexture, vTexCoord) * uTint : uTint;
}
)";

} // namespace

DesktopCompositor::Result DesktopCompositor::create() {
    Result result;
    auto made = GLProgram::create("desktop compositor", kVertex, kFragment);
    if (!made.program) {
        result.error = made.error;
        return result;
    }
    std::unique_ptr<DesktopCompositor> c(new DesktopCompositor());
    c->program_ = std::move(made.program);
    c->uRect_ = c->program_->uniform("uRect");
    c->uRows_ = c->program_->uniform("uRows");
    c->uTint_ = c->program_->uniform("uTint");
    c->uTextured_ = c->program_->uniform("uTextured");
    c->uTexture_ = c->program_->uniform("uTexture");
    glGenVertexArrays(1, &c->vertexArray_);
    result.compositor = std::move(c);
    return result;
}

DesktopCompositor::~DesktopCompositor() {
    for (auto& t : textures_) {
        if (t.id) {
            glDeleteTextures(1, &t.id);
        }
    }
    if (vertexArray_) {
        glDeleteVertexArrays(1, &vertexArray_);
    }
}

DesktopCompositor::RowBands DesktopCompositor::inkedRows(const UIImage& image, int gap) {
    RowBands bands;
    const int w = image.pixelWidth(), h = image.pixelHeight();
    const std::uint8_t* data = image.rgba().data();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = data + std::size_t(y) * w * 4;
        bool inked = false;
        for (int x = 0; x < w && !inked; ++x) {
            inked = row[x * 4 + 3] != 0;
        }
        if (!inked) {
            continue;
        }
        if (!bands.empty() && y - bands.back().second < gap) {
            bands.back().second = y + 1;
        } else {
            bands.emplace_back(y, y + 1);
        }
    }
    return bands;
}

void DesktopCompositor::setTarget(int width, int height) {
    targetWidth_ = width > 0 ? width : 1;
    targetHeight_ = height > 0 ? height : 1;
}

void DesktopCompositor::upload(Layer layer, const UIImage& image, int rowFrom, int rowTo) {
    Texture& t = textures_[static_cast<int>(layer)];
    if (!t.id) {
        glGenTextures(1, &t.id);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int w = image.pixelWidth(), h = image.pixelHeight();
    if (w == t.width && h == t.height) {
        rowFrom = std::clamp(rowFrom, 0, h);
        rowTo = rowTo < 0 ? h : std::clamp(rowTo, rowFrom, h);
        if (rowTo > rowFrom) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, rowFrom, w, rowTo - rowFrom, GL_RGBA,
                            GL_UNSIGNED_BYTE, image.rgba().data() + std::size_t(rowFrom) * w * 4);
        }
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.rgba().data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        t.width = w;
        t.height = h;
    }
}

bool DesktopCompositor::hasPicture(Layer layer) const {
    return textures_[static_cast<int>(layer)].width > 0;
}

void DesktopCompositor::quad(double x, double y, double width, double height) {
    const auto nx = [this](double px) { return static_cast<float>(px / targetWidth_ * 2.0 - 1.0); };
    const auto ny = [this](double py) {
        return static_cast<float>(1.0 - py / targetHeight_ * 2.0);
    };
    glViewport(0, 0, targetWidth_, targetHeight_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program_->use();
    glUniform4f(uRect_, nx(x), ny(y + height), nx(x + width), ny(y));
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

void DesktopCompositor::draw(Layer layer, double x, double y, double width, double height,
                             float alpha) {
    const Texture& t = textures_[static_cast<int>(layer)];
    if (!t.id || t.width == 0) {
        return;
    }
    program_->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glUniform1i(uTexture_, 0);
    glUniform1i(uTextured_, 1);
    glUniform4f(uTint_, 1.0f, 1.0f, 1.0f, alpha);
    glUniform2f(uRows_, 0.0f, 1.0f);
    quad(x, y, width, height);
}

void DesktopCompositor::drawRows(Layer layer, int rowFrom, int rowTo, double x, double y,
                                 double width, double height) {
    const Texture& t = textures_[static_cast<int>(layer)];
    if (!t.id || t.height == 0 || rowTo <= rowFrom) {
        return;
    }
    const double rows = t.height;
    program_->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glUniform1i(uTexture_, 0);
    glUniform1i(uTextured_, 1);
    glUniform4f(uTint_, 1.0f, 1.0f, 1.0f, 1.0f);
    glUniform2f(uRows_, static_cast<float>(rowFrom / rows), static_cast<float>(rowTo / rows));
    quad(x, y + height * rowFrom / rows, width, height * (rowTo - rowFrom) / rows);
}

void DesktopCompositor::fill(double x, double y, double width, double height, float r, float g,
                             float b, float a) {
    program_->use();
    glUniform1i(uTextured_, 0);
    glUniform4f(uTint_, r, g, b, a);
    quad(x, y, width, height);
}

} // namespace vantri
