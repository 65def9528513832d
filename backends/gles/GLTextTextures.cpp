#include "backends/gles/GLTextTextures.h"

#include "platform/ui/FontFaces.h"

#include <GLES3/gl3.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vantri {

namespace {

// Ink may reach past the advance box: accents above the ascent, italic overhangs, bearings.
constexpr float kMarginPerLine = 0.15f;

GLTextTexture rasterise(const SCNTextShape& text) {
    GLTextTexture result;
    const SCNTextLayout& layout = text.layout;
    const float lineHeight = layout.ascent + layout.descent;
    if (layout.lines.empty() || !(layout.width > 0.0f) || !(lineHeight > 0.0f)) {
        return result;
    }
    cairo_font_face_t* face = FontFaces::shared().face(text.font.isBold());
    if (!face) {
        return result;
    }
    const float margin = kMarginPerLine * lineHeight;
    const float boxWidth = layout.width + 2.0f * margin;
    const float boxHeight = layout.height + 2.0f * margin;
    float scale = GLTextTextures::kPixelsPerLine / lineHeight;
    scale = std::min(scale, GLTextTextures::kMaxSide / std::max(boxWidth, boxHeight));
    const int width = std::max(1, static_cast<int>(std::ceil(boxWidth * scale)));
    const int height = std::max(1, static_cast<int>(std::ceil(boxHeight * scale)));

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, text.font.pointSize() * scale);
    cairo_font_options_t* options = cairo_font_options_create();
    FontFaces::applyOptions(options);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    // Layout y grows upwards from the bottom of the text, the picture's rows downwards from the
    // top of the margin box.
    for (const SCNTextLine& line : layout.lines) {
        if (line.text.empty()) {
            continue;
        }
        cairo_move_to(cr, (margin + line.x) * scale,
                      (margin + layout.height - line.baseline) * scale);
        cairo_show_text(cr, line.text.c_str());
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        glGenTextures(1, &result.texture);
        glBindTexture(GL_TEXTURE_2D, result.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, cairo_image_surface_get_stride(surface));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE,
                     cairo_image_surface_get_data(surface));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        result.minX = -margin;
        result.minY = -margin;
        result.maxX = width / scale - margin;
        result.maxY = layout.height + margin;
        // The picture's rows were rounded up at the bottom; its top row is the box's top.
        result.minY = result.maxY - height / scale;
    }
    cairo_surface_destroy(surface);
    return result;
}

} // namespace

GLTextTextures::~GLTextTextures() {
    for (auto& [key, entry] : entries_) {
        glDeleteTextures(1, &entry.texture.texture);
    }
}

const GLTextTexture& GLTextTextures::textureFor(const SCNTextShape& text) {
    Key key{text.string, text.font.isBold(), text.font.pointSize(),
            static_cast<int>(text.alignment)};
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        it = entries_.emplace(std::move(key), Entry{rasterise(text), frame_}).first;
    }
    it->second.lastUsed = frame_;
    return it->second.texture;
}

void GLTextTextures::endFrame() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            glDeleteTextures(1, &it->second.texture.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    ++frame_;
}

} // namespace vantri
