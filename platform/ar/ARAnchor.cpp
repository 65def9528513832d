#include "platform/ar/ARAnchor.h"

namespace vantri {

bool ARAnchor::hasSameContents(const ARAnchor& other) const {
    return identifier_ == other.identifier_ && transform_ == other.transform_ &&
           dynamic_cast<const ARPlaneAnchor*>(&other) == nullptr;
}

bool ARPlaneAnchor::hasSameContents(const ARAnchor& other) const {
    const auto* plane = dynamic_cast<const ARPlaneAnchor*>(&other);
    return plane && identifier() == plane->identifier() && transform() == plane->transform() &&
           center_ == plane->center_ && extent_ == plane->extent_;
}

} // namespace vantri
