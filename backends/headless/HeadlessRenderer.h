// Renders AR frames with no display: a surfaceless GL context, an off-screen multisampled
// framebuffer and the GL renderer, returning each frame as a UIImage. It also serves a view's
// snapshots (the picture with its virtual content, without the UI). Any thread may call it,
// one call at a time: the context is bound for the call and released after it.
#pragma once

#include "backends/gles/GLRenderer.h"
#include "backends/headless/HeadlessGLContext.h"
#include "backends/headless/OffscreenFramebuffer.h"
#include "platform/ar/ARSCNView.h"

#include <memory>
#include <mutex>
#include <string>

namespace vantri {

class HeadlessRenderer final : public ARViewRenderer {
public:
    struct Result {
        std::shared_ptr<HeadlessRenderer> renderer; // empty on failure
        std::string error;
    };
    // `samples` per pixel of multisampling for the whole picture (capped at what the driver
    // offers). None by default: the renderer anti-aliases the scene's content in a layer of its
    // own, and multisampling the camera picture too would cost a software rasteriser over half
    // of each frame.
    static Result create(int samples = 0);

    ~HeadlessRenderer() override;
    HeadlessRenderer(const HeadlessRenderer&) = delete;
    HeadlessRenderer& operator=(const HeadlessRenderer&) = delete;

    // The room behind frames that bring no picture of their own; empty for the neutral
    // backdrop.
    void setWorld(std::shared_ptr<const SimWorld> world);

    // GLRenderer::setCameraResolution: 0 (the default) draws the room at the frame's resolution.
    void setCameraResolution(double pixelsPerPoint);

    // Draws the frame at its pixel size and reads it back; `scale` is the picture's pixels per
    // point. Empty, with lastError() set, when the size is refused or the read fails.
    std::shared_ptr<UIImage> render(const GLFrame& frame, double scale = 1.0);
    // The view as it stands: its size times `scale` in pixels.
    std::shared_ptr<UIImage> renderView(const ARSCNView& view, double scale = 1.0) override;
    std::string lastError() const;

    const std::string& rendererName() const { return context_->rendererName(); }
    // Label strings whose textures the renderer keeps.
    std::size_t cachedTextCount() const;

private:
    HeadlessRenderer() = default;

    mutable std::mutex mutex_;
    std::unique_ptr<HeadlessGLContext> context_;
    std::unique_ptr<OffscreenFramebuffer> framebuffer_;
    std::unique_ptr<GLRenderer> renderer_;
    int samples_ = 0;
    std::string lastError_;
};

// Makes view.snapshot() draw through `renderer` at `scale` pixels per point. The view holds
// the renderer until another hook replaces it.
void attachSnapshotRenderer(ARSCNView& view, std::shared_ptr<HeadlessRenderer> renderer,
                            double scale);

} // namespace vantri
