// Rules that adjust how a node is drawn, evaluated every frame after its own transform.
#pragma once

#include "platform/scenegraph/SCNMatrix4.h"

#include <memory>
#include <optional>

namespace vantri {

class SCNNode;

class SCNConstraint {
public:
    virtual ~SCNConstraint() = default;
    // The world orientation the node should be drawn with, given where it stands and how it
    // would be turned without the constraint; absent to leave it as it is.
    virtual std::optional<SCNQuaternion> worldOrientation(const SCNVector3& nodeWorldPosition,
                                                          const SCNQuaternion& current,
                                                          double t) const = 0;
};

// Turns the node so that its -z axis points at the target's world position, keeping its y
// axis as near to world up as it can. Looking straight up or down, the x axis is kept along
// world x instead; a target at the node's own position leaves the node as it is. The target
// is held weakly: once it is gone the constraint does nothing. The target's position is taken
// from its presented transforms without constraints of its own.
class SCNLookAtConstraint final : public SCNConstraint {
public:
    static std::shared_ptr<SCNLookAtConstraint>
    lookAtConstraintWithTarget(const std::shared_ptr<SCNNode>& target);
    explicit SCNLookAtConstraint(const std::shared_ptr<SCNNode>& target) : target_(target) {}

    std::shared_ptr<SCNNode> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<SCNNode>& target) { target_ = target; }

    std::optional<SCNQuaternion> worldOrientation(const SCNVector3& nodeWorldPosition,
                                                  const SCNQuaternion& current,
                                                  double t) const override;

    // The orientation whose -z axis points along `direction` (need not be unit length).
    static std::optional<SCNQuaternion> orientationLookingAlong(const SCNVector3& direction);

private:
    std::weak_ptr<SCNNode> target_;
};

} // namespace vantri
