// The scene graph's vector value types: world positions in metres, planes and axis-angle
// rotations. All arithmetic stays in single precision, as the rest of the measuring code expects.
#pragma once

#include <cmath>
#include <iosfwd>

namespace vantri {

struct SCNVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr SCNVector3() = default;
    constexpr SCNVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr SCNVector3 operator+(const SCNVector3& o) const {
        return {x + o.x, y + o.y, z + o.z};
    }
    constexpr SCNVector3 operator-(const SCNVector3& o) const {
        return {x - o.x, y - o.y, z - o.z};
    }
    constexpr SCNVector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr SCNVector3& operator+=(const SCNVector3& o) { return *this = *this + o; }
    constexpr SCNVector3& operator-=(const SCNVector3& o) { return *this = *this - o; }

    constexpr float dot(const SCNVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr SCNVector3 cross(const SCNVector3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    float distance(const SCNVector3& o) const { return (*this - o).length(); }
    // A zero vector has no direction; it comes back unchanged rather than as NaNs.
    SCNVector3 normalized() const {
        const float len = length();
        if (len == 0.0f) {
            return *this;
        }
        return {x / len, y / len, z / len};
    }

    constexpr bool operator==(const SCNVector3&) const = default;
};

constexpr SCNVector3 operator*(float s, const SCNVector3& v) {
    return v * s;
}

struct SCNVector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr SCNVector4() = default;
    constexpr SCNVector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    constexpr bool operator==(const SCNVector4&) const = default;
};

constexpr SCNVector3 SCNVector3Make(float x, float y, float z) {
    return {x, y, z};
}
constexpr SCNVector4 SCNVector4Make(float x, float y, float z, float w) {
    return {x, y, z, w};
}
inline constexpr SCNVector3 SCNVector3Zero{};

std::ostream& operator<<(std::ostream& os, const SCNVector3& v);
std::ostream& operator<<(std::ostream& os, const SCNVector4& v);

} // namespace vantri
