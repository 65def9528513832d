// The simulated camera's picture of a frame: the room, and where the camera really stood when
// it took the picture. A renderer draws the room from that true pose and the virtual content
// from the tracker's estimate, so tracking error shows as it does on a phone: the markers drift
// a little against the room. The camera's torch lights the picture while it is on.
#pragma once

#include "backends/sim/SimWorld.h"
#include "platform/ar/ARCamera.h"
#include "platform/ar/ARCapturedImage.h"
#include "platform/ar/ARFrame.h"

#include <functional>
#include <memory>

namespace vantri {

class SimCapturedImage final : public ARCapturedImage {
public:
    SimCapturedImage(std::shared_ptr<const SimWorld> world, ARCamera trueCamera,
                     float torchLevel = 0.0f)
        : world_(std::move(world)), trueCamera_(std::move(trueCamera)), torchLevel_(torchLevel) {}

    const std::shared_ptr<const SimWorld>& world() const { return world_; }
    const ARCamera& trueCamera() const { return trueCamera_; }
    // How brightly the torch beside the lens was lit when the picture was taken: 0 (dark) to 1.
    float torchLevel() const { return torchLevel_; }

private:
    std::shared_ptr<const SimWorld> world_;
    ARCamera trueCamera_;
    float torchLevel_;
};

// Pictures for frames that come without one (a replayed recording of this room): the room as
// seen from each frame's own camera, the best a recording of the tracking alone can give.
inline std::function<std::shared_ptr<const ARCapturedImage>(const ARFrame&)>
simPicturesOf(std::shared_ptr<const SimWorld> world) {
    return [world = std::move(world)](const ARFrame& frame) {
        return std::make_shared<const SimCapturedImage>(world, frame.camera());
    };
}

} // namespace vantri
