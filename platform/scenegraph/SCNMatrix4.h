// 4x4 transforms and quaternions for the scene graph. Matrices act on column vectors and are
// stored column by column, so the fourth column holds the translation (as the tracking service
// reports camera poses); `a * b` applies b first, then a.
#pragma once

#include "platform/scenegraph/SCNVector.h"

#include <iosfwd>
#include <optional>

namespace vantri {

// Rotations as unit quaternions (x, y, z, w), as the platform passes them.
using SCNQuaternion = SCNVector4;
inline constexpr SCNQuaternion SCNQuaternionIdentity{0.0f, 0.0f, 0.0f, 1.0f};

struct SCNMatrix4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // column-major

    float& at(int row, int column) { return m[column * 4 + row]; }
    float at(int row, int column) const { return m[column * 4 + row]; }
    SCNVector4 column(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
    SCNVector3 translation() const { return {m[12], m[13], m[14]}; }

    SCNMatrix4 operator*(const SCNMatrix4& o) const;
    SCNVector3 transformPoint(const SCNVector3& p) const;  // w = 1
    SCNVector3 transformVector(const SCNVector3& v) const; // w = 0
    bool isIdentity() const;
    // Absent when the matrix cannot be inverted (a zero scale, for one).
    std::optional<SCNMatrix4> inverse() const;

    bool operator==(const SCNMatrix4&) const = default;
};

inline constexpr SCNMatrix4 SCNMatrix4Identity{};

SCNMatrix4 SCNMatrix4MakeTranslation(float x, float y, float z);
SCNMatrix4 SCNMatrix4MakeScale(float x, float y, float z);
// Rotation by `angle` radians about the axis (x, y, z); a zero axis gives the identity.
SCNMatrix4 SCNMatrix4MakeRotation(float angle, float x, float y, float z);
// The platform's order: the result applies a first, then b (that is, b * a here).
SCNMatrix4 SCNMatrix4Mult(const SCNMatrix4& a, const SCNMatrix4& b);
SCNMatrix4 SCNMatrix4Translate(const SCNMatrix4& m, float x, float y, float z);
// The identity when `m` cannot be inverted, as the platform does.
SCNMatrix4 SCNMatrix4Invert(const SCNMatrix4& m);
bool SCNMatrix4IsIdentity(const SCNMatrix4& m);

// Quaternions. Axis-angle vectors are (axis x, y, z, angle); a zero axis means no rotation.
SCNQuaternion SCNQuaternionFromAxisAngle(const SCNVector4& axisAngle);
SCNVector4 SCNQuaternionToAxisAngle(const SCNQuaternion& q);
// Euler angles (pitch x, yaw y, roll z) are applied roll first, then yaw, then pitch.
SCNQuaternion SCNQuaternionFromEulerAngles(const SCNVector3& euler);
SCNVector3 SCNQuaternionToEulerAngles(const SCNQuaternion& q);
SCNQuaternion SCNQuaternionMultiply(const SCNQuaternion& a, const SCNQuaternion& b);
SCNQuaternion SCNQuaternionNormalize(const SCNQuaternion& q);
// Shortest-path interpolation, t in 0...1.
SCNQuaternion SCNQuaternionSlerp(const SCNQuaternion& a, const SCNQuaternion& b, float t);
SCNVector3 SCNQuaternionRotate(const SCNQuaternion& q, const SCNVector3& v);
SCNMatrix4 SCNMatrix4MakeRotationFromQuaternion(const SCNQuaternion& q);
// The rotation part of a matrix whose upper 3x3 is a rotation times a positive scale.
SCNQuaternion SCNQuaternionFromMatrix(const SCNMatrix4& m);

// Translation * rotation * scale.
SCNMatrix4 SCNMatrix4Compose(const SCNVector3& position, const SCNQuaternion& orientation,
                             const SCNVector3& scale);
struct SCNDecomposedTransform {
    SCNVector3 position;
    SCNQuaternion orientation = SCNQuaternionIdentity;
    SCNVector3 scale{1.0f, 1.0f, 1.0f};
};
// Splits an affine transform into translation, rotation and scale. Shear is lost; a mirror
// shows as a negative x scale.
SCNDecomposedTransform SCNMatrix4Decompose(const SCNMatrix4& m);

std::ostream& operator<<(std::ostream& os, const SCNMatrix4& m);

} // namespace vantri
