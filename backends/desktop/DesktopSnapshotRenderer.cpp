#include "backends/desktop/DesktopSnapshotRenderer.h"

#include <iostream>

namespace vantri {

std::shared_ptr<UIImage> DesktopSnapshotRenderer::renderView(const ARSCNView& view, double scale) {
    std::shared_ptr<HeadlessRenderer> renderer;
    {
        std::lock_guard lock(mutex_);
        if (!tried_) {
            tried_ = true;
            auto made = HeadlessRenderer::create();
            if (!made.renderer) {
                std::cerr << "vantri: snapshots cannot be drawn on this machine: " << made.error
                          << '\n';
            }
            renderer_ = std::move(made.renderer);
        }
        renderer = renderer_;
    }
    return renderer ? renderer->renderView(view, scale) : nullptr;
}

} // namespace vantri
