// The thin cylinder drawn between two points of a measurement. It stands at the first point
// and a look-at constraint turns it towards a target node at the second, so the cylinder spans
// the two whatever its parent's transform.
#pragma once

#include "platform/scenegraph/SCNNode.h"
#include "platform/ui/UIColor.h"

#include <memory>

namespace vantri {

class CylinderLine final : public SCNNode {
public:
    // The target node goes under `parent` at once; the line itself is left for the caller to
    // attach (normally under the same parent). A and B are in the parent's space.
    CylinderLine(const std::shared_ptr<SCNNode>& parent, const SCNVector3& a, const SCNVector3& b,
                 double radius, int radialSegmentCount, const UIColor& color);
    // Takes the target out of the scene too.
    ~CylinderLine() override;

    // Detaches the line and its target, so that replacing a line leaves nothing behind.
    void removeWithTarget();

    const std::shared_ptr<SCNNode>& target() const { return target_; }

private:
    std::shared_ptr<SCNNode> target_;
};

} // namespace vantri
