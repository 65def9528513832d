// Serves the AR view's snapshots on the desktop (the save tool), from whatever thread asks,
// without touching the window's GL context, which belongs to the render thread: an off-screen
// renderer of its own, made when the first snapshot is asked for, so a run that saves nothing
// never pays for it. The picture on screen is drawn by the window's renderer, not by this.
#pragma once

#include "backends/headless/HeadlessRenderer.h"
#include "platform/ar/ARSCNView.h"

#include <memory>
#include <mutex>
#include <string>

namespace vantri {

class DesktopSnapshotRenderer final : public ARViewRenderer {
public:
    std::shared_ptr<UIImage> renderView(const ARSCNView& view, double scale) override;

private:
    std::mutex mutex_;
    bool tried_ = false;
    std::shared_ptr<HeadlessRenderer> renderer_;
};

} // namespace vantri
