// The raw feature points of one frame: world positions (metres) of the details the tracker
// found in the camera picture, each with an identifier that stays with its detail while seen.
#pragma once

#include "platform/scenegraph/SCNVector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantri {

class ARPointCloud {
public:
    ARPointCloud() = default;
    // Identifiers must be as many as points; missing ones are filled with 0, extra ones dropped.
    ARPointCloud(std::vector<SCNVector3> points, std::vector<std::uint64_t> identifiers)
        : points_(std::move(points)), identifiers_(std::move(identifiers)) {
        identifiers_.resize(points_.size(), 0);
    }

    const std::vector<SCNVector3>& points() const { return points_; }
    std::size_t count() const { return points_.size(); }
    const std::vector<std::uint64_t>& identifiers() const { return identifiers_; }

    bool operator==(const ARPointCloud&) const = default;

private:
    std::vector<SCNVector3> points_;
    std::vector<std::uint64_t> identifiers_;
};

} // namespace vantri
