// Fixed places the tracking service reports: a plain anchor (a pose) and a plane anchor (a
// horizontal surface with its estimated centre and extent). Each report is a new, immutable
// object; reports of the same real thing share an identifier, and equality and hashing go by
// that identifier, so a set or map keyed by anchors follows a plane as its extent grows.
#pragma once

#include "platform/scenegraph/SCNMatrix4.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace vantri {

using ARAnchorIdentifier = std::uint64_t;

class ARAnchor {
public:
    ARAnchor(ARAnchorIdentifier identifier, const SCNMatrix4& transform)
        : identifier_(identifier), transform_(transform) {}
    virtual ~ARAnchor() = default;

    ARAnchorIdentifier identifier() const { return identifier_; }
    // Anchor to world.
    const SCNMatrix4& transform() const { return transform_; }

    // Same identifier, same kind and the same values: nothing about it changed.
    virtual bool hasSameContents(const ARAnchor& other) const;

    bool operator==(const ARAnchor& other) const { return identifier_ == other.identifier_; }

private:
    ARAnchorIdentifier identifier_;
    SCNMatrix4 transform_;
};

enum class ARPlaneAnchorAlignment { horizontal };

class ARPlaneAnchor final : public ARAnchor {
public:
    ARPlaneAnchor(ARAnchorIdentifier identifier, const SCNMatrix4& transform,
                  const SCNVector3& center, const SCNVector3& extent)
        : ARAnchor(identifier, transform), center_(center), extent_(extent) {}

    ARPlaneAnchorAlignment alignment() const { return ARPlaneAnchorAlignment::horizontal; }
    // In the anchor's space (metres): the plane is its x-z plane, y = 0.
    const SCNVector3& center() const { return center_; }
    // Width (x) and depth (z) of the surface seen so far; y is 0.
    const SCNVector3& extent() const { return extent_; }

    bool hasSameContents(const ARAnchor& other) const override;

private:
    SCNVector3 center_;
    SCNVector3 extent_;
};

using ARAnchorRef = std::shared_ptr<const ARAnchor>;

// Hash and equality of anchors held by pointer, by identifier; an empty pointer equals only
// another empty pointer.
struct ARAnchorHash {
    std::size_t operator()(const ARAnchorRef& a) const {
        return a ? std::hash<ARAnchorIdentifier>{}(a->identifier()) : 0;
    }
};
struct ARAnchorEqual {
    bool operator()(const ARAnchorRef& a, const ARAnchorRef& b) const {
        return a && b ? *a == *b : a == b;
    }
};

using ARAnchorSet = std::unordered_set<ARAnchorRef, ARAnchorHash, ARAnchorEqual>;
template <typename Value>
using ARAnchorMap = std::unordered_map<ARAnchorRef, Value, ARAnchorHash, ARAnchorEqual>;

} // namespace vantri

template <> struct std::hash<vantri::ARAnchor> {
    std::size_t operator()(const vantri::ARAnchor& a) const {
        return std::hash<vantri::ARAnchorIdentifier>{}(a.identifier());
    }
};
