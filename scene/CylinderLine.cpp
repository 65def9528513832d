#include "scene/CylinderLine.h"

#include "platform/scenegraph/SCNConstraint.h"
#include "platform/scenegraph/SCNGeometry.h"

#include <cmath>

namespace vantri {
namespace {

// A quarter turn about x lays the cylinder's own y axis along the line's -z, the axis the
// look-at constraint aims. Pi/2 here is the nearest single-precision value.
constexpr float kAlignmentPitch = 1.5707964f;

} // namespace

CylinderLine::CylinderLine(const std::shared_ptr<SCNNode>& parent, const SCNVector3& a,
                           const SCNVector3& b, double radius, int radialSegmentCount,
                           const UIColor& color) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    const float height = std::sqrt(dx * dx + dy * dy + dz * dz);
    setPosition(a);

    target_ = SCNNode::node();
    target_->setPosition(b);
    if (parent) {
        parent->addChildNode(target_);
    }

    auto alignment = SCNNode::node();
    alignment->setEulerAngles({kAlignmentPitch, 0.0f, 0.0f});

    auto cylinder = SCNCylinder::cylinderWithRadius(radius, height);
    cylinder->setRadialSegmentCount(radialSegmentCount);
    cylinder->firstMaterial()->diffuse().setContents(color);

    auto body = SCNNode::nodeWithGeometry(cylinder);
    body->setPosition({0.0f, -height * 0.5f, 0.0f});
    alignment->addChildNode(body);
    addChildNode(alignment);

    setConstraints({SCNLookAtConstraint::lookAtConstraintWithTarget(target_)});
}

CylinderLine::~CylinderLine() {
    target_->removeFromParentNode();
}

void CylinderLine::removeWithTarget() {
    removeFromParentNode();
    target_->removeFromParentNode();
}

} // namespace vantri
