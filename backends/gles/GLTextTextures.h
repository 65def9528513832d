// 3-D label text as textures: each string is drawn with Cairo, glyph by glyph at the line
// origins of the scene graph's own layout, into a coverage texture that the renderer maps onto
// the label's faces. Kept while in use, so a label whose string does not change is drawn once;
// textures not used for a while are dropped, since a length label changes as it is dragged.
#pragma once

#include "platform/scenegraph/SCNGeometry.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace vantri {

// A texture and where its picture lies in the layout's space (the font's points): the layout
// box widened by a margin, so ink outside the advance box is kept.
struct GLTextTexture {
    unsigned texture = 0;
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
};

class GLTextTextures {
public:
    // Texture pixels per line of text: labels stay sharp down to a few centimetres away.
    static constexpr float kPixelsPerLine = 128.0f;
    static constexpr int kMaxSide = 2048;
    // Frames a texture is kept after its last use.
    static constexpr std::uint64_t kKeepFrames = 90;

    GLTextTextures() = default;
    ~GLTextTextures();
    GLTextTextures(const GLTextTextures&) = delete;
    GLTextTextures& operator=(const GLTextTextures&) = delete;

    // Absent (texture 0) for text that lays out to nothing.
    const GLTextTexture& textureFor(const SCNTextShape& text);
    // Ends a frame: drops textures unused for kKeepFrames frames.
    void endFrame();
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        GLTextTexture texture;
        std::uint64_t lastUsed = 0;
    };
    using Key = std::tuple<std::string, bool, double, int>;

    std::map<Key, Entry> entries_;
    std::uint64_t frame_ = 0;
};

} // namespace vantri
