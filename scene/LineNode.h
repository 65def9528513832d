// One measured segment in the AR scene: a marker at the fixed start, a marker at the smoothed
// end, a thin line between them and a 3-D label with the length. A plain object owned by one
// std::unique_ptr; its nodes hang under the scene's root while it lives and are taken out when
// it is removed or destroyed.
#pragma once

#include "core/Unit.h"
#include "platform/ar/ARCamera.h"
#include "platform/ar/ARSCNView.h"
#include "platform/scenegraph/SCNNode.h"
#include "platform/scenegraph/SCNText.h"
#include "platform/ui/UIColor.h"
#include "scene/CylinderLine.h"

#include <memory>
#include <optional>
#include <vector>

namespace vantri {

class LineNode {
public:
    // How many of the latest raw end positions the end marker is averaged over.
    static constexpr std::size_t kSmoothingCount = 8;

    // Attaches the start marker at `startPosition` under the view's scene root. Without a view
    // nothing is ever attached.
    LineNode(std::shared_ptr<ARSCNView> sceneView, const SCNVector3& startPosition,
             const UIColor& startColor, const UIColor& endColor);
    ~LineNode();
    LineNode(const LineNode&) = delete;
    LineNode& operator=(const LineNode&) = delete;

    // Moves the end to the mean of the latest positions, turns the label towards the camera
    // (when there is one), rewrites it in `unit` and redraws the line. Returns the length in
    // metres from the start to the smoothed end.
    float updatePosition(const SCNVector3& position, const std::optional<ARCamera>& camera,
                         Unit unit);

    // Detaches the markers, the line (with its look-at target) and the label; again does
    // nothing.
    void removeFromScene();

    const std::shared_ptr<SCNNode>& startNode() const { return startNode_; }
    const std::shared_ptr<SCNNode>& endNode() const { return endNode_; }
    // Empty until the first update.
    const std::shared_ptr<CylinderLine>& lineNode() const { return lineNode_; }
    const std::shared_ptr<SCNNode>& textNode() const { return textNode_; }
    const std::shared_ptr<ARSCNView>& sceneView() const { return sceneView_; }
    // Oldest first, at most kSmoothingCount after any update; empty before the first.
    const std::vector<SCNVector3>& recentFocusSquarePositions() const {
        return recentFocusSquarePositions_;
    }

private:
    std::shared_ptr<SCNNode> rootNode() const;

    std::shared_ptr<SCNNode> startNode_;
    std::shared_ptr<SCNNode> endNode_;
    std::shared_ptr<CylinderLine> lineNode_;
    std::shared_ptr<SCNNode> textNode_;
    std::shared_ptr<SCNText> labelText_; // textNode_'s geometry
    std::shared_ptr<ARSCNView> sceneView_;
    std::vector<SCNVector3> recentFocusSquarePositions_;
};

// A marker sphere of radius 2.5 mm in this colour, unlit.
std::shared_ptr<SCNNode> makeMarkerNode(const UIColor& color);

// Hangs a text label from its position: the point half way across and half way through the
// depth of its box, on the box's top edge (the font's ascent above the first line's baseline),
// lands on the position, so the text is centred on it and hangs below it. The pivot moves by
// half the width and depth and the full height of the box, which for text starts at the origin.
void centreLabelPivot(SCNNode& label);

} // namespace vantri
