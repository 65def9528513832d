// The heading that turns an upright object (a length label, the reticle) towards the camera,
// blending from the camera's Euler heading to the heading of its screen axes as the camera
// tilts down towards the floor, where the Euler heading becomes unstable.
#pragma once

#include "platform/ar/ARCamera.h"

namespace vantri {

// Radians about the world's vertical axis.
float cameraFacingYaw(const ARCamera& camera);

} // namespace vantri
