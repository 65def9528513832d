// The camera of one tracked frame: its pose in the world, how well it is tracked, and the one
// projection that maps the world onto the screen. Hit tests, unprojectPoint and the renderer all
// take their projection from here, so a point found under a finger is drawn under that finger.
//
// Conventions: the camera looks down its own -z axis with +y up and +x to the right. Screen
// points have their origin at the top left, x to the right and y downwards. Depth runs from 0 on
// the near plane to 1 on the far plane (OpenGL's default depth range). The frustum is symmetric;
// its vertical field of view is fixed and its width follows the viewport's aspect ratio.
#pragma once

#include "platform/ar/ARTrackingState.h"
#include "platform/foundation/CGGeometry.h"
#include "platform/scenegraph/SCNMatrix4.h"

namespace vantri {

// Pinhole intrinsics in points for one viewport: focal lengths and the principal point.
struct ARCameraIntrinsics {
    double fx = 0.0;
    double fy = 0.0;
    double cx = 0.0;
    double cy = 0.0;
};

class ARCamera {
public:
    static constexpr float kZNear = 0.001f;
    static constexpr float kZFar = 1000.0f;
    // A phone's wide camera held upright, on a 375 x 812 point screen.
    static constexpr float kDefaultVerticalFieldOfView = 1.0995574f; // 63 degrees
    static constexpr CGSize kDefaultViewportSize{375.0, 812.0};

    ARCamera() = default;
    ARCamera(const SCNMatrix4& transform, ARTrackingState state, ARTrackingStateReason reason,
             float verticalFieldOfView = kDefaultVerticalFieldOfView,
             CGSize viewportSize = kDefaultViewportSize);

    // Camera to world; the fourth column is the camera's position.
    const SCNMatrix4& transform() const { return transform_; }
    SCNVector3 position() const { return transform_.translation(); }
    // Pitch (x), heading (y) and roll (z) in radians, such that the camera's rotation is
    // Ry(heading) * Rx(pitch) * Rz(roll): y turns about the world's vertical whatever the pitch.
    SCNVector3 eulerAngles() const;
    ARTrackingState trackingState() const { return trackingState_; }
    // `none` unless the state is limited.
    ARTrackingStateReason trackingStateReason() const { return trackingStateReason_; }

    // Radians, top to bottom of the viewport.
    float verticalFieldOfView() const { return verticalFieldOfView_; }
    // The screen size in points that the camera's picture was framed for.
    CGSize viewportSize() const { return viewportSize_; }

    // For another viewport, the vertical field of view stays and the width follows the aspect
    // ratio. A viewport without area counts as the camera's own.
    ARCameraIntrinsics intrinsics(CGSize viewport) const;
    // Eye to clip space, column-major, OpenGL conventions (clip z from -1 at zNear to 1 at zFar).
    SCNMatrix4 projectionMatrix(CGSize viewport, float zNear = kZNear, float zFar = kZFar) const;
    // World to eye: the inverse of transform().
    SCNMatrix4 viewMatrix() const;

    // (x, y) in points and z the depth (0 near, 1 far; above 1 for points behind the camera).
    SCNVector3 projectPoint(const SCNVector3& world, CGSize viewport) const;
    SCNVector3 projectPoint(const SCNVector3& world) const {
        return projectPoint(world, viewportSize_);
    }
    // The world point at screen (x, y) and depth z; depth 1 lies on the far plane.
    SCNVector3 unprojectPoint(const SCNVector3& screen, CGSize viewport) const;
    SCNVector3 unprojectPoint(const SCNVector3& screen) const {
        return unprojectPoint(screen, viewportSize_);
    }
    // The unit direction, in the world, of the ray from the camera through a screen point.
    SCNVector3 rayDirection(const CGPoint& screen, CGSize viewport) const;

    bool operator==(const ARCamera&) const = default;

private:
    CGSize effectiveViewport(CGSize viewport) const;

    SCNMatrix4 transform_;
    ARTrackingState trackingState_ = ARTrackingState::notAvailable;
    ARTrackingStateReason trackingStateReason_ = ARTrackingStateReason::none;
    float verticalFieldOfView_ = kDefaultVerticalFieldOfView;
    CGSize viewportSize_ = kDefaultViewportSize;
};

// Euler angles in the camera's convention (see ARCamera::eulerAngles) as a rotation matrix, and
// back. Shared by the camera and by anything that builds camera poses from angles.
SCNMatrix4 ARCameraRotationFromEulerAngles(const SCNVector3& pitchHeadingRoll);
SCNVector3 ARCameraEulerAnglesFromMatrix(const SCNMatrix4& m);

} // namespace vantri
