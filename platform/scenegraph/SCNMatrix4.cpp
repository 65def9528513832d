/*
 * Implements 4x4 matrix and quaternion math for the scene graph. Matrices are column-major:
 * element (row, c) lives at m[c*4 + row], and the translation sits in m[12..14]. Rotation matrices
 * are built through quaternions, and Compose and Decompose convert between position, orientation
 * and scale and a matrix. Degenerate input yields the identity quaternion, a default matrix or
 * nullopt instead of NaN.
 */
#include "platform/scenegraph/SCNMatrix4.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vantri {

// Entry (row, c) is this matrix's row dotted with o's column c. When the product is applied to a
// point, o acts first and this matrix acts second.
SCNMatrix4 SCNMatrix4::operator*(const SCNMatrix4& o) const {
    SCNMatrix4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            r.m[c * 4 + row] = at(row, 0) * o.at(0, c) + at(row, 1) * o.at(1, c) +
                               at(row, 2) * o.at(2, c) + at(row, 3) * o.at(3, c);
        }
    }
    return r;
}

SCNVector3 SCNMatrix4::transformPoint(const SCNVector3& p) const {
    // Treats p as having w = 1 and ignores the bottom row, so there is no perspective divide.
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

SCNVector3 SCNMatrix4::transformVector(const SCNVector3& v) const {
    // Treats v as having w = 0, so translation does not apply. This suits directions and offsets.
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

bool SCNMatrix4::isIdentity() const {
    // Exact comparison: a matrix off by float rounding is not the identity.
    return *this == SCNMatrix4Identity;
}

std::optional<SCNMatrix4> SCNMatrix4::inverse() const {
    // Cofactor expansion in double, so that near-singular scene transforms keep their digits.
    double a[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = m[i];
    }
    double inv[16];
    // inv holds the adjugate: each entry is a signed 3x3 minor of a, already placed at its
    // transposed position.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first column, reusing the cofactors just computed.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero or a non-finite determinant is refused. Nearly singular matrices are
    // still inverted.
    if (det == 0.0 || !std::isfinite(det)) {
        return std::nullopt;
    }
    SCNMatrix4 r;
    for (int i = 0; i < 16; ++i) {
        // Divides in double and narrows to float only at the end.
        r.m[i] = static_cast<float>(inv[i] / det);
    }
    return r;
}

SCNMatrix4 SCNMatrix4MakeTranslation(float x, float y, float z) {
    SCNMatrix4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

SCNMatrix4 SCNMatrix4MakeScale(float x, float y, float z) {
    SCNMatrix4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

SCNMatrix4 SCNMatrix4MakeRotation(float angle, float x, float y, float z) {
    // The angle goes in the w slot. FromAxisAngle normalises the axis, so (0,2,0) works like
    // (0,1,0).
    return SCNMatrix4MakeRotationFromQuaternion(SCNQuaternionFromAxisAngle({x, y, z, angle}));
}

SCNMatrix4 SCNMatrix4Mult(const SCNMatrix4& a, const SCNMatrix4& b) {
    // The operands are reversed so that a applies first. Example: a = scale 2 and b = translate
    // (1,0,0) send (1,0,0) to (2,0,0) and then to (3,0,0).
    return b * a;
}

SCNMatrix4 SCNMatrix4Translate(const SCNMatrix4& m, float x, float y, float z) {
    // The translation applies after m, so m does not scale it. Example: m = scale 2 and (1,0,0)
    // sends the point (1,0,0) to (3,0,0).
    return SCNMatrix4MakeTranslation(x, y, z) * m;
}

SCNMatrix4 SCNMatrix4Invert(const SCNMatrix4& m) {
    // A singular matrix gives a default-constructed matrix, not an error.
    return m.inverse().value_or(SCNMatrix4{});
}

bool SCNMatrix4IsIdentity(const SCNMatrix4& m) {
    return m.isIdentity();
}

SCNQuaternion SCNQuaternionFromAxisAngle(const SCNVector4& a) {
    const SCNVector3 axis = SCNVector3{a.x, a.y, a.z};
    const float len = axis.length();
    // A zero or non-finite axis, or a non-finite angle, gives no rotation.
    if (len == 0.0f || !std::isfinite(len) || !std::isfinite(a.w)) {
        return SCNQuaternionIdentity;
    }
    // Dividing by len normalises the axis in the same step. Axis (0,2,0) with angle π gives s =
    // 0.5 and q = (0,1,0,0).
    const float s = std::sin(a.w * 0.5f) / len;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(a.w * 0.5f)};
}

SCNVector4 SCNQuaternionToAxisAngle(const SCNQuaternion& q0) {
    SCNQuaternion q = SCNQuaternionNormalize(q0);
    // q and -q are the same rotation. Forcing w ≥ 0 makes atan2 return at most π/2, so the angle
    // stays in [0, π].
    if (q.w < 0.0f) {
        q = {-q.x, -q.y, -q.z, -q.w};
    }
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // With no rotation the axis is undefined, so everything is zero, the angle included.
    if (s < 1e-7f) {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    const float angle = 2.0f * std::atan2(s, q.w);
    return {q.x / s, q.y / s, q.z / s, angle};
}

SCNQuaternion SCNQuaternionMultiply(const SCNQuaternion& a, const SCNQuaternion& b) {
    // Hamilton product: the rotation a*b applies b first, then a.
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

SCNQuaternion SCNQuaternionNormalize(const SCNQuaternion& q) {
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A zero or non-finite length gives the identity, so callers never divide by zero.
    if (len == 0.0f || !std::isfinite(len)) {
        return SCNQuaternionIdentity;
    }
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

SCNQuaternion SCNQuaternionFromEulerAngles(const SCNVector3& e) {
    const SCNQuaternion qx{std::sin(e.x * 0.5f), 0.0f, 0.0f, std::cos(e.x * 0.5f)};
    const SCNQuaternion qy{0.0f, std::sin(e.y * 0.5f), 0.0f, std::cos(e.y * 0.5f)};
    const SCNQuaternion qz{0.0f, 0.0f, std::sin(e.z * 0.5f), std::cos(e.z * 0.5f)};
    // qx·qy·qz rotates about z first, then y, then x, which matches R = Rx·Ry·Rz.
    return SCNQuaternionMultiply(SCNQuaternionMultiply(qx, qy), qz);
}

SCNVector3 SCNQuaternionToEulerAngles(const SCNQuaternion& q) {
    // R = Rx(pitch) * Ry(yaw) * Rz(roll); read the angles back from the matrix entries.
    const SCNMatrix4 r = SCNMatrix4MakeRotationFromQuaternion(q);
    // r(0,2) equals sin(yaw). Float rounding can push it just past ±1, where asin would return
    // NaN.
    const float sy = std::clamp(r.at(0, 2), -1.0f, 1.0f);
    // Below the threshold, cos(yaw) is far enough from zero for atan2 to separate pitch from roll.
    if (std::fabs(sy) < 0.9999995f) {
        return {std::atan2(-r.at(1, 2), r.at(2, 2)), std::asin(sy),
                std::atan2(-r.at(0, 1), r.at(0, 0))};
    }
    // Yaw at ±90°: pitch and roll turn about the same axis; put it all in pitch.
    return {std::atan2(r.at(2, 1), r.at(1, 1)), std::asin(sy), 0.0f};
}

SCNQuaternion SCNQuaternionSlerp(const SCNQuaternion& a, const SCNQuaternion& b0, float t) {
    SCNQuaternion b = b0;
    float cosTheta = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // Flipping b to the same hemisphere as a takes the shorter arc. q and -q are one rotation.
    if (cosTheta < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        cosTheta = -cosTheta;
    }
    float wa = 1.0f - t;
    float wb = t;
    // Nearly parallel quaternions would divide by a sinθ close to zero, so plain linear weights
    // are used. The final normalise restores unit length.
    if (cosTheta < 0.9995f) {
        const float theta = std::acos(cosTheta);
        const float sinTheta = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    return SCNQuaternionNormalize(
        {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

SCNVector3 SCNQuaternionRotate(const SCNQuaternion& q, const SCNVector3& v) {
    const SCNVector3 u{q.x, q.y, q.z};
    // Expanded form of q·v·q* with t = 2(u × v). It assumes q has unit length, because q is not
    // normalised here.
    const SCNVector3 t = u.cross(v) * 2.0f;
    return v + t * q.w + u.cross(t);
}

SCNMatrix4 SCNMatrix4MakeRotationFromQuaternion(const SCNQuaternion& q0) {
    // Normalising first makes any non-zero quaternion give a pure rotation. A zero quaternion
    // gives the identity.
    const SCNQuaternion q = SCNQuaternionNormalize(q0);
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    SCNMatrix4 r;
    // Only the upper 3x3 block is written, and the rest keeps the default-constructed values.
    r.at(0, 0) = 1.0f - 2.0f * (yy + zz);
    r.at(0, 1) = 2.0f * (xy - wz);
    r.at(0, 2) = 2.0f * (xz + wy);
    r.at(1, 0) = 2.0f * (xy + wz);
    r.at(1, 1) = 1.0f - 2.0f * (xx + zz);
    r.at(1, 2) = 2.0f * (yz - wx);
    r.at(2, 0) = 2.0f * (xz - wy);
    r.at(2, 1) = 2.0f * (yz + wx);
    r.at(2, 2) = 1.0f - 2.0f * (xx + yy);
    return r;
}

SCNQuaternion SCNQuaternionFromMatrix(const SCNMatrix4& m) {
    SCNVector3 c[3];
    for (int i = 0; i < 3; ++i) {
        // Columns are normalised so that a scaled matrix still yields its rotation. Compose with
        // scale 3 gives columns of length 3.
        c[i] = SCNVector3{m.at(0, i), m.at(1, i), m.at(2, i)}.normalized();
    }
    const float r00 = c[0].x, r10 = c[0].y, r20 = c[0].z;
    const float r01 = c[1].x, r11 = c[1].y, r21 = c[1].z;
    const float r02 = c[2].x, r12 = c[2].y, r22 = c[2].z;
    const float trace = r00 + r11 + r22;
    SCNQuaternion q;
    // Each branch divides by s built from the largest of the trace and the diagonal, which avoids
    // a tiny divisor. The identity takes the first branch: s = 4, w = 1, and x, y and z are 0.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(r21 - r12) / s, (r02 - r20) / s, (r10 - r01) / s, 0.25f * s};
    } else if (r00 > r11 && r00 > r22) {
        const float s = std::sqrt(1.0f + r00 - r11 - r22) * 2.0f;
        q = {0.25f * s, (r01 + r10) / s, (r02 + r20) / s, (r21 - r12) / s};
    } else if (r11 > r22) {
        const float s = std::sqrt(1.0f + r11 - r00 - r22) * 2.0f;
        q = {(r01 + r10) / s, 0.25f * s, (r12 + r21) / s, (r02 - r20) / s};
    } else {
        const float s = std::sqrt(1.0f + r22 - r00 - r11) * 2.0f;
        q = {(r02 + r20) / s, (r12 + r21) / s, 0.25f * s, (r10 - r01) / s};
    }
    return SCNQuaternionNormalize(q);
}

SCNMatrix4 SCNMatrix4Compose(const SCNVector3& p, const SCNQuaternion& q, const SCNVector3& s) {
    // Scaling the columns applies scale along the local axes before rotation. Setting the
    // translation last gives T·R·S.
    SCNMatrix4 r = SCNMatrix4MakeRotationFromQuaternion(q);
    for (int row = 0; row < 3; ++row) {
        r.at(row, 0) *= s.x;
        r.at(row, 1) *= s.y;
        r.at(row, 2) *= s.z;
    }
    r.m[12] = p.x;
    r.m[13] = p.y;
    r.m[14] = p.z;
    return r;
}

SCNDecomposedTransform SCNMatrix4Decompose(const SCNMatrix4& m) {
    SCNDecomposedTransform d;
    d.position = m.translation();
    SCNVector3 c0{m.at(0, 0), m.at(1, 0), m.at(2, 0)};
    const SCNVector3 c1{m.at(0, 1), m.at(1, 1), m.at(2, 1)};
    const SCNVector3 c2{m.at(0, 2), m.at(1, 2), m.at(2, 2)};
    // Column lengths are the scale magnitudes. The sign is fixed next.
    d.scale = {c0.length(), c1.length(), c2.length()};
    // A negative triple product means a mirror. The x scale becomes negative and c0 is flipped, so
    // the columns form a proper rotation. SCNMatrix4MakeScale(-1,1,1) gives scale.x = -1 and
    // identity orientation.
    if (c0.cross(c1).dot(c2) < 0.0f) {
        d.scale.x = -d.scale.x;
        c0 = c0 * -1.0f;
    }
    // Here orientation keeps the value of a default SCNDecomposedTransform.
    if (d.scale.x == 0.0f || d.scale.y == 0.0f || d.scale.z == 0.0f) {
        // A collapsed axis leaves no rotation to recover.
        return d;
    }
    SCNMatrix4 rot;
    const SCNVector3 cols[3] = {c0, c1, c2};
    for (int c = 0; c < 3; ++c) {
        rot.at(0, c) = cols[c].x;
        rot.at(1, c) = cols[c].y;
        rot.at(2, c) = cols[c].z;
    }
    // SCNQuaternionFromMatrix normalises the columns itself, so scale need not be divided out
    // here.
    d.orientation = SCNQuaternionFromMatrix(rot);
    return d;
}

std::ostream& operator<<(std::ostream& os, const SCNMatrix4& m) {
    // Printed row by row with "; " between rows, even though storage is column-major. The identity
    // reads [1 0 0 0; 0 1 0 0; 0 0 1 0; 0 0 0 1].
    os << '[';
    for (int row = 0; row < 4; ++row) {
        os << (row ? "; " : "");
        for (int c = 0; c < 4; ++c) {
            os << (c ? " " : "") << m.at(row, c);
        }
    }
    return os << ']';
}

} // namespace vantri
