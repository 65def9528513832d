#include "scene/Plane.h"

#include "core/Angles.h"
#include "platform/scenegraph/SCNGeometry.h"
#include "platform/scenegraph/SCNMaterial.h"

namespace vantri {
namespace {

SCNVector3 extentOf(const std::shared_ptr<const ARPlaneAnchor>& anchor) {
    return anchor ? anchor->extent() : SCNVector3{};
}
SCNVector3 centerOf(const std::shared_ptr<const ARPlaneAnchor>& anchor) {
    return anchor ? anchor->center() : SCNVector3{};
}

} // namespace

Plane::Plane(std::shared_ptr<const ARPlaneAnchor> anchor) : anchor_(std::move(anchor)) {
    createOcclusionNode();
}

void Plane::createOcclusionNode() {
    const SCNVector3 extent = extentOf(anchor_);
    const SCNVector3 center = centerOf(anchor_);
    const double width = extent.x - kOcclusionInset;
    const double height = extent.z - kOcclusionInset;
    auto plane = SCNPlane::planeWithWidth(width, height);

    auto material = SCNMaterial::material();
    material->setColorBufferWriteMask(SCNColorMaskNone);
    material->setDoubleSided(true);
    plane->setMaterials({material});

    occlusionNode_ = SCNNode::node();
    occlusionNode_->setGeometry(plane);
    occlusionNode_->setTransform(SCNMatrix4MakeRotation(-kHalfPi, 1.0f, 0.0f, 0.0f));
    occlusionNode_->setPosition({center.x, occlusionPlaneVerticalOffset, center.z});
    hideWhenEmpty(width, height);
    addChildNode(occlusionNode_);
}

void Plane::updateOcclusionNode() {
    if (!occlusionNode_) {
        return;
    }
    auto* plane = dynamic_cast<SCNPlane*>(occlusionNode_->geometry().get());
    if (!plane) {
        return;
    }
    const SCNVector3 extent = extentOf(anchor_);
    const SCNVector3 center = centerOf(anchor_);
    const double width = extent.x - kOcclusionInset;
    const double height = extent.z - kOcclusionInset;
    plane->setWidth(width);
    plane->setHeight(height);
    occlusionNode_->setPosition({center.x, occlusionPlaneVerticalOffset, center.z});
    hideWhenEmpty(width, height);
}

void Plane::hideWhenEmpty(double width, double height) {
    occlusionNode_->setHidden(!(width > 0.0 && height > 0.0));
}

} // namespace vantri
