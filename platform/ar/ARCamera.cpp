/*
 * Models one frame's pinhole camera: a camera-to-world pose, a fixed vertical field of view and a
 * default viewport, mapped between world, eye and screen space. Every projection takes its focal
 * term from the field of view and its aspect from effectiveViewport, so projectionMatrix,
 * projectPoint, unprojectPoint and rayDirection agree for the same viewport. projectPoint and
 * unprojectPoint invert each other using the fixed kZNear and kZFar planes. The free Euler helpers
 * convert between the pose's rotation and pitch, heading and roll.
 */
#include "platform/ar/ARCamera.h"

#include <algorithm>
#include <cmath>

namespace vantri {

namespace {

struct Eye {
    double x, y, z;
};

} // namespace

// A reason passed with any state other than limited is stored as none, so trackingStateReason is
// meaningful only while tracking is limited.
ARCamera::ARCamera(const SCNMatrix4& transform, ARTrackingState state, ARTrackingStateReason reason,
                   float verticalFieldOfView, CGSize viewportSize)
    : transform_(transform), trackingState_(state),
      trackingStateReason_(state == ARTrackingState::limited ? reason
                                                             : ARTrackingStateReason::none),
      verticalFieldOfView_(verticalFieldOfView), viewportSize_(viewportSize) {}

SCNVector3 ARCamera::eulerAngles() const {
    return ARCameraEulerAnglesFromMatrix(transform_);
}

// A width or height that is zero, negative or NaN fails this test, so the camera's own viewport is
// used; asking a default camera for 0 x 0 gives 375 x 812.
CGSize ARCamera::effectiveViewport(CGSize viewport) const {
    if (viewport.width > 0.0 && viewport.height > 0.0) {
        return viewport;
    }
    return viewportSize_;
}

ARCameraIntrinsics ARCamera::intrinsics(CGSize viewport) const {
    const CGSize v = effectiveViewport(viewport);
    // Half the viewport height over the tangent of half the field of view: at 63 degrees on 812
    // points, 406 / tan(31.5°) ≈ 662.6. It serves as both fx and fy, and the principal point is
    // the viewport's centre.
    const double f = 0.5 * v.height / std::tan(0.5 * static_cast<double>(verticalFieldOfView_));
    return {f, f, 0.5 * v.width, 0.5 * v.height};
}

SCNMatrix4 ARCamera::projectionMatrix(CGSize viewport, float zNear, float zFar) const {
    const CGSize v = effectiveViewport(viewport);
    const double f = 1.0 / std::tan(0.5 * static_cast<double>(verticalFieldOfView_));
    const double aspect = v.width / v.height;
    const double n = zNear;
    const double fa = zFar;
    SCNMatrix4 p;
    // Dividing by the aspect makes the horizontal field follow the viewport's width; rows 2 and 3
    // give w = -z and map eye z from -zNear to -zFar onto clip z from -1 to 1.
    p.at(0, 0) = static_cast<float>(f / aspect);
    p.at(1, 1) = static_cast<float>(f);
    p.at(2, 2) = static_cast<float>((fa + n) / (n - fa));
    p.at(2, 3) = static_cast<float>(2.0 * fa * n / (n - fa));
    p.at(3, 2) = -1.0f;
    p.at(3, 3) = 0.0f;
    return p;
}

SCNMatrix4 ARCamera::viewMatrix() const {
    return SCNMatrix4Invert(transform_);
}

// Both directions are worked in double: the far plane lies 1,000 m away, and single precision
// there would cost the rays through it their last digits of direction.
SCNVector3 ARCamera::projectPoint(const SCNVector3& world, CGSize viewport) const {
    const CGSize v = effectiveViewport(viewport);
    const SCNMatrix4& m = transform_;
    // Eye coordinates: the transpose of the rotation applied to (world - position).
    const double dx = double(world.x) - m.at(0, 3);
    const double dy = double(world.y) - m.at(1, 3);
    const double dz = double(world.z) - m.at(2, 3);
    // The transpose works only if the pose's 3x3 part is orthonormal, as a rigid camera pose is.
    const Eye e{m.at(0, 0) * dx + m.at(1, 0) * dy + m.at(2, 0) * dz,
                m.at(0, 1) * dx + m.at(1, 1) * dy + m.at(2, 1) * dz,
                m.at(0, 2) * dx + m.at(1, 2) * dy + m.at(2, 2) * dz};
    const double f = 1.0 / std::tan(0.5 * static_cast<double>(verticalFieldOfView_));
    const double aspect = v.width / v.height;
    // w is the distance in front of the camera; for a point behind it w is negative, which flips x
    // and y and pushes the depth above 1.
    const double w = -e.z;
    const double ndcX = (f / aspect) * e.x / w;
    const double ndcY = f * e.y / w;
    const double n = kZNear;
    const double fa = kZFar;
    // This is the projectionMatrix depth mapping with the default planes. Depth already reaches
    // 0.9 at 1 cm and about 0.999 at 1 m (e.z = -1 gives ndcZ ≈ 0.998).
    const double ndcZ = (((fa + n) / (n - fa)) * e.z + 2.0 * fa * n / (n - fa)) / w;
    return {static_cast<float>((ndcX + 1.0) * 0.5 * v.width),
            static_cast<float>((1.0 - ndcY) * 0.5 * v.height),
            static_cast<float>((ndcZ + 1.0) * 0.5)};
}

SCNVector3 ARCamera::unprojectPoint(const SCNVector3& screen, CGSize viewport) const {
    const CGSize v = effectiveViewport(viewport);
    const double f = 1.0 / std::tan(0.5 * static_cast<double>(verticalFieldOfView_));
    const double aspect = v.width / v.height;
    const double ndcX = 2.0 * screen.x / v.width - 1.0;
    const double ndcY = 1.0 - 2.0 * screen.y / v.height;
    const double ndcZ = 2.0 * screen.z - 1.0;
    const double n = kZNear;
    const double fa = kZFar;
    const double a = (fa + n) / (n - fa);
    const double b = 2.0 * fa * n / (n - fa);
    // Inverts ndcZ = (a·ez + b) / -ez: screen depth 0 gives ez = -kZNear and depth 1 gives ez =
    // -kZFar.
    const double ez = -b / (ndcZ + a);
    // x and y are scaled back by the distance -ez, which undoes projectPoint's perspective divide.
    const Eye e{ndcX * -ez * aspect / f, ndcY * -ez / f, ez};
    const SCNMatrix4& m = transform_;
    return {
        static_cast<float>(m.at(0, 0) * e.x + m.at(0, 1) * e.y + m.at(0, 2) * e.z + m.at(0, 3)),
        static_cast<float>(m.at(1, 0) * e.x + m.at(1, 1) * e.y + m.at(1, 2) * e.z + m.at(1, 3)),
        static_cast<float>(m.at(2, 0) * e.x + m.at(2, 1) * e.y + m.at(2, 2) * e.z + m.at(2, 3))};
}

SCNVector3 ARCamera::rayDirection(const CGPoint& screen, CGSize viewport) const {
    const CGSize v = effectiveViewport(viewport);
    const double f = 1.0 / std::tan(0.5 * static_cast<double>(verticalFieldOfView_));
    const double aspect = v.width / v.height;
    // The eye-space point on the plane z = -1 under the screen point; at the viewport centre it is
    // (0, 0, -1), straight down the camera's -z axis.
    const Eye e{(2.0 * screen.x / v.width - 1.0) * aspect / f,
                (1.0 - 2.0 * screen.y / v.height) / f, -1.0};
    const SCNMatrix4& m = transform_;
    double w[3];
    for (int row = 0; row < 3; ++row) {
        w[row] = m.at(row, 0) * e.x + m.at(row, 1) * e.y + m.at(row, 2) * e.z;
    }
    const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    // Written as a negation so that a NaN length also returns the zero vector instead of NaN
    // components.
    if (!(len > 0.0)) {
        return {};
    }
    return {static_cast<float>(w[0] / len), static_cast<float>(w[1] / len),
            static_cast<float>(w[2] / len)};
}

SCNMatrix4 ARCameraRotationFromEulerAngles(const SCNVector3& e) {
    const double cp = std::cos(double(e.x)), sp = std::sin(double(e.x));
    const double ch = std::cos(double(e.y)), sh = std::sin(double(e.y));
    const double cr = std::cos(double(e.z)), sr = std::sin(double(e.z));
    // Ry(heading) * Rx(pitch) * Rz(roll)
    SCNMatrix4 r;
    r.at(0, 0) = static_cast<float>(ch * cr + sh * sp * sr);
    r.at(0, 1) = static_cast<float>(-ch * sr + sh * sp * cr);
    r.at(0, 2) = static_cast<float>(sh * cp);
    r.at(1, 0) = static_cast<float>(cp * sr);
    r.at(1, 1) = static_cast<float>(cp * cr);
    r.at(1, 2) = static_cast<float>(-sp);
    r.at(2, 0) = static_cast<float>(-sh * cr + ch * sp * sr);
    r.at(2, 1) = static_cast<float>(sh * sr + ch * sp * cr);
    r.at(2, 2) = static_cast<float>(ch * cp);
    return r;
}

SCNVector3 ARCameraEulerAnglesFromMatrix(const SCNMatrix4& m) {
    // Normalise the columns first: a transform may carry a scale.
    double c[3][3];
    for (int col = 0; col < 3; ++col) {
        double len = 0.0;
        for (int row = 0; row < 3; ++row) {
            len += double(m.at(row, col)) * m.at(row, col);
        }
        len = std::sqrt(len);
        for (int row = 0; row < 3; ++row) {
            c[row][col] = len > 0.0 ? m.at(row, col) / len : 0.0;
        }
    }
    // Entry (1, 2) of Ry·Rx·Rz is -sin(pitch); clamping keeps asin defined when rounding pushes it
    // just past ±1.
    const double sp = std::clamp(-c[1][2], -1.0, 1.0);
    const double pitch = std::asin(sp);
    // Away from ±90 degrees, cos(pitch) cancels inside each atan2: (sh·cp, ch·cp) gives heading
    // and (cp·sr, cp·cr) gives roll. At the threshold cos(pitch) is about 0.001, roughly 0.06
    // degrees from vertical.
    if (std::fabs(sp) < 0.9999995) {
        return {static_cast<float>(pitch), static_cast<float>(std::atan2(c[0][2], c[2][2])),
                static_cast<float>(std::atan2(c[1][0], c[1][1]))};
    }
    // Looking straight up or down: heading and roll turn about the same axis; call it heading.
    return {static_cast<float>(pitch), static_cast<float>(std::atan2(-c[2][0], c[0][0])), 0.0f};
}

} // namespace vantri
