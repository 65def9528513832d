// Stands for one horizontal surface the tracker detected. It draws nothing itself: its only
// child is an occlusion plane just inside and just below the surface that writes depth but no
// colour, so virtual content behind the real surface is hidden by it.
#pragma once

#include "platform/ar/ARAnchor.h"
#include "platform/scenegraph/SCNNode.h"

#include <memory>

namespace vantri {

class Plane final : public SCNNode {
public:
    static constexpr float occlusionPlaneVerticalOffset = -0.01f;
    // The occlusion plane is this much narrower and shallower than the detected extent.
    static constexpr float kOcclusionInset = 0.05f;

    explicit Plane(std::shared_ptr<const ARPlaneAnchor> anchor);

    const std::shared_ptr<const ARPlaneAnchor>& anchor() const { return anchor_; }
    void setAnchor(std::shared_ptr<const ARPlaneAnchor> anchor) { anchor_ = std::move(anchor); }
    // Empty only while the node is being built.
    const std::shared_ptr<SCNNode>& occlusionNode() const { return occlusionNode_; }

    // Resizes and re-centres the occlusion plane from the current anchor.
    void updateOcclusionNode();
    // Builds the occlusion child; the constructor calls it.
    void createOcclusionNode();

private:
    // A surface seen less than the inset across has an empty or negative occlusion plane; it
    // is kept as the size but hidden, so that nothing draws or measures it.
    void hideWhenEmpty(double width, double height);

    std::shared_ptr<const ARPlaneAnchor> anchor_;
    std::shared_ptr<SCNNode> occlusionNode_;
};

} // namespace vantri
