// A framebuffer that lives only in GPU memory: colour and depth, multisampled when the driver
// allows, resolved into a plain colour buffer and read back as a UIImage. Headless frames,
// snapshots and golden images are drawn into one. Use it with its context current.
#pragma once

#include "platform/ui/UIImage.h"

#include <memory>
#include <string>
#include <vector>

namespace vantri {

class OffscreenFramebuffer {
public:
    static constexpr int kDefaultSamples = 4;

    struct Result {
        std::unique_ptr<OffscreenFramebuffer> framebuffer; // empty on failure
        std::string error;
    };
    // `samples` is capped at what the driver supports; 0 or 1 draws without multisampling.
    // Fails on sizes outside 1...GL_MAX_RENDERBUFFER_SIZE or when the driver refuses.
    static Result create(int width, int height, int samples = kDefaultSamples);

    ~OffscreenFramebuffer();
    OffscreenFramebuffer(const OffscreenFramebuffer&) = delete;
    OffscreenFramebuffer& operator=(const OffscreenFramebuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int samples() const { return samples_; }

    // Makes it the draw target, with a viewport over all of it.
    void bind();
    // Resolves what was drawn and returns it top row first, opaque wherever it was drawn
    // opaque; `scale` is pixels per point. Empty when the read fails.
    std::shared_ptr<UIImage> readImage(double scale = 1.0);

private:
    OffscreenFramebuffer() = default;

    int width_ = 0;
    int height_ = 0;
    int samples_ = 0;
    unsigned drawFramebuffer_ = 0;
    unsigned colorBuffer_ = 0;
    unsigned depthBuffer_ = 0;
    unsigned resolveFramebuffer_ = 0; // only when multisampled
    unsigned resolveColor_ = 0;
    std::vector<std::uint8_t> readBuffer_; // GL's bottom-up rows, kept between reads
};

} // namespace vantri
