#include "scene/CameraFacingYaw.h"

#include "core/Angles.h"

#include <cmath>

namespace vantri {
namespace {

// The tilts where the blend starts (65 % of a quarter turn) and ends (75 %), with its width
// (10 %), from pi rounded toward zero.
constexpr float kBlendStartTilt = 1.0210176f;
constexpr float kBlendEndTilt = 1.1780972f;
constexpr float kBlendWidth = 0.1570797f;
constexpr int kMaxSteps = 16;

} // namespace

float cameraFacingYaw(const ARCamera& camera) {
    const SCNVector3 euler = camera.eulerAngles();
    const float tilt = std::fabs(euler.x);
    // The heading of the screen's axes: atan2 of the x components of the sensor's x and y axes.
    // A phone's camera sensor is mounted in landscape, so held upright its x axis runs down the
    // screen and its y axis to the right; our camera transform is the upright one (x right, y
    // up), so the sensor's x axis is our -y and its y axis our x. Taken straight, our columns
    // would put the labels a quarter turn off whenever the phone looks down.
    const SCNMatrix4& transform = camera.transform();
    const float yaw = std::atan2(-transform.column(1).x, transform.column(0).x);

    if (tilt < kBlendStartTilt) {
        return euler.y;
    }
    if (tilt < kBlendEndTilt) {
        const float r = std::fabs((tilt - kBlendStartTilt) / kBlendWidth);
        float n = euler.y;
        // Bring the Euler heading within a quarter turn of the screen heading before blending;
        // the direction is fixed once so the loop cannot oscillate. Both angles come from
        // atan2, so a handful of steps always suffices; the cap only guards against a pose
        // that is not a rotation.
        const float step = euler.y > yaw ? -kHalfPi : kHalfPi;
        for (int i = 0; i < kMaxSteps && std::fabs(n - yaw) > kQuarterPi; ++i) {
            n += step;
        }
        return yaw * r + n * (1.0f - r);
    }
    // Steeper than the blend, or a tilt that is not a number.
    return yaw;
}

} // namespace vantri
