// One area measurement: a chain of LineNode edges laid corner to corner, a closing edge from
// the first corner to the current position, and a 3-D label with the enclosed area. A plain
// object owned by one std::unique_ptr; destroying it takes all of its nodes out of the scene.
#pragma once

#include "core/Unit.h"
#include "platform/ar/ARCamera.h"
#include "platform/ar/ARSCNView.h"
#include "platform/scenegraph/SCNNode.h"
#include "platform/scenegraph/SCNText.h"
#include "scene/LineNode.h"

#include <memory>
#include <optional>
#include <vector>

namespace vantri {

class LineSetNode {
public:
    // Starts the first edge at `startPosition`; its marker is attached at once.
    LineSetNode(std::shared_ptr<ARSCNView> sceneView, const SCNVector3& startPosition);
    ~LineSetNode();
    LineSetNode(const LineSetNode&) = delete;
    LineSetNode& operator=(const LineSetNode&) = delete;

    // Fixes the current edge where its end stands now and starts the next edge there, then
    // rebuilds the closing edge. Ignored while the current edge has never been updated: its
    // end would still stand at the world origin, not at a measured corner.
    void addLine();

    // Stretches the current and the closing edge to `position` and returns the enclosed area
    // in square metres (0, with the label hidden, while there is a single edge).
    float updatePosition(const SCNVector3& position, const std::optional<ARCamera>& camera,
                         Unit unit);

    // Replaces the closing edge by a new one from the first corner (none while there is a
    // single edge).
    void resetCloseNode();

    // Placement order; never empty, the last one is the current edge.
    const std::vector<std::unique_ptr<LineNode>>& lines() const { return lines_; }
    LineNode& currentNode() const { return *currentNode_; }
    // Empty while there is a single edge.
    LineNode* closeNode() const { return closeNode_.get(); }
    const std::shared_ptr<SCNNode>& textNode() const { return textNode_; }
    const std::shared_ptr<ARSCNView>& sceneView() const { return sceneView_; }

private:
    std::vector<std::unique_ptr<LineNode>> lines_;
    LineNode* currentNode_ = nullptr;
    std::unique_ptr<LineNode> closeNode_;
    std::shared_ptr<ARSCNView> sceneView_;
    std::shared_ptr<SCNNode> textNode_;
    std::shared_ptr<SCNText> labelText_; // textNode_'s geometry
    std::vector<SCNVector3> corners_;    // reused from update to update
};

} // namespace vantri
