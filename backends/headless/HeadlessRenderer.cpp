#include "backends/headless/HeadlessRenderer.h"

#include "platform/ar/ARSCNView.h"

#include <cmath>

namespace vantri {

HeadlessRenderer::Result HeadlessRenderer::create(int samples) {
    Result result;
    auto context = HeadlessGLContext::create();
    if (!context.context) {
        result.error = context.error;
        return result;
    }
    auto made = GLRenderer::create();
    if (!made.renderer) {
        result.error = made.error;
        context.context->release();
        return result;
    }
    std::shared_ptr<HeadlessRenderer> renderer(new HeadlessRenderer());
    renderer->context_ = std::move(context.context);
    renderer->renderer_ = std::move(made.renderer);
    renderer->samples_ = samples;
    renderer->context_->release();
    result.renderer = std::move(renderer);
    return result;
}

HeadlessRenderer::~HeadlessRenderer() {
    std::lock_guard lock(mutex_);
    // GL objects go with their context current; the context itself last.
    if (context_ && context_->makeCurrent()) {
        renderer_.reset();
        framebuffer_.reset();
        context_->release();
    }
}

void HeadlessRenderer::setWorld(std::shared_ptr<const SimWorld> world) {
    std::lock_guard lock(mutex_);
    if (!context_->makeCurrent()) {
        lastError_ = "the GL context cannot be made current on this thread";
        return;
    }
    renderer_->setWorld(std::move(world));
    context_->release();
}

void HeadlessRenderer::setCameraResolution(double pixelsPerPoint) {
    std::lock_guard lock(mutex_);
    renderer_->setCameraResolution(pixelsPerPoint); // a setting only: no GL call
}

std::shared_ptr<UIImage> HeadlessRenderer::render(const GLFrame& frame, double scale) {
    std::lock_guard lock(mutex_);
    if (!context_->makeCurrent()) {
        lastError_ = "the GL context cannot be made current on this thread";
        return nullptr;
    }
    std::shared_ptr<UIImage> image;
    if (!framebuffer_ || framebuffer_->width() != frame.pixelWidth ||
        framebuffer_->height() != frame.pixelHeight) {
        framebuffer_.reset();
        auto made = OffscreenFramebuffer::create(frame.pixelWidth, frame.pixelHeight, samples_);
        framebuffer_ = std::move(made.framebuffer);
        lastError_ = made.error;
    }
    if (framebuffer_) {
        framebuffer_->bind();
        renderer_->drawFrame(frame);
        image = framebuffer_->readImage(scale);
        lastError_ = image ? "" : "reading the picture back failed";
    }
    context_->release();
    return image;
}

std::shared_ptr<UIImage> HeadlessRenderer::renderView(const ARSCNView& view, double scale) {
    const CGSize size = view.viewportSize();
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        std::lock_guard lock(mutex_);
        lastError_ = "the snapshot scale must be positive";
        return nullptr;
    }
    const auto pixels = [&](double points) {
        const double p = std::round(points * scale);
        return p >= 1.0 && p <= UIImage::kMaxSide ? static_cast<int>(p) : 0;
    };
    const int width = pixels(size.width);
    const int height = pixels(size.height);
    if (width == 0 || height == 0) {
        std::lock_guard lock(mutex_);
        lastError_ = "the view has no area to draw";
        return nullptr;
    }
    return render(GLFrame::forView(view, width, height), scale);
}

std::size_t HeadlessRenderer::cachedTextCount() const {
    std::lock_guard lock(mutex_);
    return renderer_->cachedTextCount();
}

std::string HeadlessRenderer::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void attachSnapshotRenderer(ARSCNView& view, std::shared_ptr<HeadlessRenderer> renderer,
                            double scale) {
    view.setSnapshotRenderer([renderer = std::move(renderer), scale](const ARSCNView& v) {
        return renderer ? renderer->renderView(v, scale) : nullptr;
    });
}

} // namespace vantri
