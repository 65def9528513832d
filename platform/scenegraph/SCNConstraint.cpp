/*
 * Builds look-at orientations. worldOrientation reads the target's presented world position at
 * time t and passes the offset from the node to orientationLookingAlong. That function forms an
 * orthonormal basis whose -z axis runs along the offset and turns it into a quaternion.
 */
#include "platform/scenegraph/SCNConstraint.h"

#include "platform/scenegraph/SCNNode.h"

#include <cmath>

namespace vantri {

std::shared_ptr<SCNLookAtConstraint>
SCNLookAtConstraint::lookAtConstraintWithTarget(const std::shared_ptr<SCNNode>& target) {
    return std::make_shared<SCNLookAtConstraint>(target);
}

std::optional<SCNQuaternion>
SCNLookAtConstraint::orientationLookingAlong(const SCNVector3& direction) {
    const float len = direction.length();
    // Written as !(len > 1e-6f) so that a NaN length also fails. A target at the node's own
    // position gives a zero direction and no orientation.
    if (!(len > 1e-6f) || !std::isfinite(len)) {
        return std::nullopt;
    }
    // z is the unit vector opposite the direction, because the node's -z axis is the one that
    // faces the target.
    const SCNVector3 z = direction * (-1.0f / len);
    SCNVector3 x = SCNVector3{0.0f, 1.0f, 0.0f}.cross(z);
    if (x.length() < 1e-4f) {
        // Straight up or down: world up gives no sideways direction, so keep x along world x.
        x = SCNVector3{1.0f, 0.0f, 0.0f};
        // Removes the part of world x that lies along z. Example: direction (0,5,0) gives z =
        // (0,-1,0), up × z = 0, and x stays (1,0,0).
        x = (x - z * x.dot(z)).normalized();
    } else {
        x = x.normalized();
    }
    // z and x are unit and orthogonal, so y needs no normalising. Direction (0,0,-1) gives x =
    // (1,0,0), y = (0,1,0) and z = (0,0,1), which is the identity.
    const SCNVector3 y = z.cross(x);
    SCNMatrix4 r;
    r.at(0, 0) = x.x, r.at(1, 0) = x.y, r.at(2, 0) = x.z;
    r.at(0, 1) = y.x, r.at(1, 1) = y.y, r.at(2, 1) = y.z;
    r.at(0, 2) = z.x, r.at(1, 2) = z.y, r.at(2, 2) = z.z;
    return SCNQuaternionFromMatrix(r);
}

std::optional<SCNQuaternion>
SCNLookAtConstraint::worldOrientation(const SCNVector3& nodeWorldPosition, const SCNQuaternion&,
                                      double t) const {
    const auto target = target_.lock();
    if (!target) {
        return std::nullopt;
    }
    const SCNVector3 goal = target->presentationWorldPosition(t);
    return orientationLookingAlong(goal - nodeWorldPosition);
}

} // namespace vantri
