// The last step of a desktop frame, on the thread that owns the window's GL context: pictures
// painted on the CPU (the views' overlay, the key panel) kept as textures and laid over the 3-D
// picture with straight alpha, and plain rectangles (the haptic cue's border). Positions are
// the framebuffer's pixels from its top-left corner. Make, use and destroy it with the context
// current.
#pragma once

#include "platform/ui/UIImage.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantri {

class GLProgram;

class DesktopCompositor {
public:
    enum class Layer { overlay, help };

    struct Result {
        std::unique_ptr<DesktopCompositor> compositor; // empty on failure
        std::string error;
    };
    static Result create();
    ~DesktopCompositor();
    DesktopCompositor(const DesktopCompositor&) = delete;
    DesktopCompositor& operator=(const DesktopCompositor&) = delete;

    // The framebuffer drawn into, in pixels.
    void setTarget(int width, int height);
    // The layer's picture from now on. When the texture already has the picture's size, only the
    // rows [rowFrom, rowTo) are sent (the rest keep what they had: draw only the rows sent).
    void upload(Layer layer, const UIImage& image, int rowFrom = 0, int rowTo = -1);
    bool hasPicture(Layer layer) const;
    // The layer's picture stretched over the rectangle, `alpha` times its own.
    void draw(Layer layer, double x, double y, double width, double height, float alpha = 1.0f);
    // Only the picture's rows [rowFrom, rowTo), where they fall in that rectangle: most of an
    // overlay is clear, and blending clear pixels still costs a software rasteriser.
    void drawRows(Layer layer, int rowFrom, int rowTo, double x, double y, double width,
                  double height);
    void fill(double x, double y, double width, double height, float r, float g, float b, float a);

    // The bands of rows [from, to) of a straight-alpha picture that hold anything not clear,
    // top to bottom; bands less than `gap` rows apart are one. Any thread, no GL.
    using RowBands = std::vector<std::pair<int, int>>;
    static RowBands inkedRows(const UIImage& image, int gap = 16);

private:
    DesktopCompositor() = default;
    void quad(double x, double y, double width, double height);

    std::unique_ptr<GLProgram> program_;
    int uRect_ = -1, uRows_ = -1, uTint_ = -1, uTextured_ = -1, uTexture_ = -1;
    unsigned vertexArray_ = 0;
    struct Texture {
        unsigned id = 0;
        int width = 0;
        int height = 0;
    } textures_[2];
    int targetWidth_ = 1;
    int targetHeight_ = 1;
};

} // namespace vantri
