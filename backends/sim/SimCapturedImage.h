// The simulated camera's picture of a frame: the room, and where the camera really stood when
// it took the picture. A renderer draws the room from that true pose and the virtual content
// from the tracker's estimate, so tracking error shows as it does on a phone: the markers drift
// a little against the room.
#pragma once

#include "backends/sim/SimWorld.h"
#include "platform/ar/ARCamera.h"
#include "platform/ar/ARCapturedImage.h"

#include <memory>

namespace vantri {

class SimCapturedImage final : public ARCapturedImage {
public:
    SimCapturedImage(std::shared_ptr<const SimWorld> world, ARCamera trueCamera)
        : world_(std::move(world)), trueCamera_(std::move(trueCamera)) {}

    const std::shared_ptr<const SimWorld>& world() const { return world_; }
    const ARCamera& trueCamera() const { return trueCamera_; }

private:
    std::shared_ptr<const SimWorld> world_;
    ARCamera trueCamera_;
};

} // namespace vantri
