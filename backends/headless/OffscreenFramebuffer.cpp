#include "backends/headless/OffscreenFramebuffer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>

namespace vantri {

namespace {

bool complete(GLenum target) {
    return glCheckFramebufferStatus(target) == GL_FRAMEBUFFER_COMPLETE;
}

} // namespace

OffscreenFramebuffer::Result OffscreenFramebuffer::create(int width, int height, int samples) {
    Result result;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (maxSize <= 0) {
        result.error = "no current OpenGL ES context";
        return result;
    }
    if (width < 1 || height < 1 || width > maxSize || height > maxSize ||
        width > UIImage::kMaxSide || height > UIImage::kMaxSide) {
        result.error = "framebuffer size " + std::to_string(width) + " x " +
                       std::to_string(height) + " is outside 1 ... " +
                       std::to_string(std::min<int>(maxSize, UIImage::kMaxSide));
        return result;
    }
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    samples = std::clamp(samples, 0, std::max(0, static_cast<int>(maxSamples)));
    if (samples == 1) {
        samples = 0;
    }

    std::unique_ptr<OffscreenFramebuffer> fb(new OffscreenFramebuffer());
    fb->width_ = width;
    fb->height_ = height;
    fb->samples_ = samples;

    glGenRenderbuffers(1, &fb->colorBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, fb->colorBuffer_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &fb->depthBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, fb->depthBuffer_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &fb->drawFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, fb->drawFramebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              fb->colorBuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              fb->depthBuffer_);
    if (!complete(GL_FRAMEBUFFER)) {
        result.error = "the driver refuses an RGBA8 framebuffer with depth of that size";
        return result;
    }
    if (samples > 0) {
        glGenRenderbuffers(1, &fb->resolveColor_);
        glBindRenderbuffer(GL_RENDERBUFFER, fb->resolveColor_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenFramebuffers(1, &fb->resolveFramebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, fb->resolveFramebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  fb->resolveColor_);
        if (!complete(GL_FRAMEBUFFER)) {
            result.error = "the driver refuses the framebuffer that resolves multisampling";
            return result;
        }
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    fb->bind();
    result.framebuffer = std::move(fb);
    return result;
}

OffscreenFramebuffer::~OffscreenFramebuffer() {
    const GLuint framebuffers[] = {drawFramebuffer_, resolveFramebuffer_};
    const GLuint renderbuffers[] = {colorBuffer_, depthBuffer_, resolveColor_};
    glDeleteFramebuffers(2, framebuffers);
    glDeleteRenderbuffers(3, renderbuffers);
}

void OffscreenFramebuffer::bind() {
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    glViewport(0, 0, width_, height_);
}

std::shared_ptr<UIImage> OffscreenFramebuffer::readImage(double scale) {
    while (glGetError() != GL_NO_ERROR) {
        // forget errors of earlier calls: only the read's own count here
    }
    GLuint source = drawFramebuffer_;
    if (resolveFramebuffer_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        source = resolveFramebuffer_;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    if (readBuffer_.size() != row * static_cast<std::size_t>(height_)) {
        readBuffer_.assign(row * static_cast<std::size_t>(height_), 0);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, readBuffer_.data());
    const GLenum error = glGetError();
    bind();
    if (error != GL_NO_ERROR) {
        return nullptr;
    }
    // GL's rows run bottom to top, a picture's top to bottom.
    std::vector<std::uint8_t> pixels(readBuffer_.size());
    for (int y = 0; y < height_; ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * row,
                    readBuffer_.data() + static_cast<std::size_t>(height_ - 1 - y) * row, row);
    }
    return UIImage::imageWithRGBA(width_, height_, std::move(pixels), scale);
}

} // namespace vantri
