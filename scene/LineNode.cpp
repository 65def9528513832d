/*
 * Builds and refreshes the nodes of one measured segment. The constructor makes every node but
 * attaches only the start marker. The end marker and the label join the scene root on the first
 * updatePosition, which then moves them and rebuilds the cylinder on each call. The destructor
 * goes through removeFromScene.
 */
#include "scene/LineNode.h"

#include "core/MeasurementUnit.h"
#include "core/VectorList.h"
#include "platform/scenegraph/SCNAction.h"
#include "platform/scenegraph/SCNText.h"
#include "scene/CameraFacingYaw.h"

#include <cmath>

namespace vantri {
namespace {

constexpr float kMarkerScale = 0.0025f;
constexpr float kLabelScale = 0.002f;
constexpr double kLabelFontSize = 16.0;
constexpr double kLabelExtrusionDepth = 0.1;
// The label floats this far above the segment's midpoint.
constexpr float kLabelLift = 0.03f;
constexpr double kLineRadius = 0.001;
constexpr int kLineRadialSegments = 16;

std::shared_ptr<SCNText> makeLengthText() {
    // "--" is only a placeholder; updatePosition writes the formatted length before it attaches
    // the label.
    auto text = SCNText::textWithString("--", kLabelExtrusionDepth);
    auto material = text->firstMaterial();
    material->diffuse().setContents(UIColor::whiteColor());
    material->setDoubleSided(true);
    text->setAlignmentMode(kCAAlignmentCenter);
    text->setTruncationMode(kCATruncationMiddle);
    return text;
}

} // namespace

std::shared_ptr<SCNNode> makeMarkerNode(const UIColor& color) {
    // A unit sphere, so the node's scale alone sets the marker's radius.
    auto sphere = SCNSphere::sphereWithRadius(1.0);
    auto material = sphere->firstMaterial();
    material->diffuse().setContents(color);
    material->setLightingModelName(SCNLightingModelConstant);
    material->setDoubleSided(true);
    auto node = SCNNode::nodeWithGeometry(sphere);
    node->setScale({kMarkerScale, kMarkerScale, kMarkerScale});
    return node;
}

void centreLabelPivot(SCNNode& label) {
    const SCNBoundingBox box = label.boundingBox();
    label.setPivot(SCNMatrix4MakeTranslation((box.max.x - box.min.x) * 0.5f, box.max.y - box.min.y,
                                             (box.max.z - box.min.z) * 0.5f));
}

LineNode::LineNode(std::shared_ptr<ARSCNView> sceneView, const SCNVector3& startPosition,
                   const UIColor& startColor, const UIColor& endColor)
    : sceneView_(std::move(sceneView)) {
    startNode_ = makeMarkerNode(startColor);
    startNode_->setPosition(startPosition);
    if (const auto root = rootNode()) {
        root->addChildNode(startNode_);
    }
    endNode_ = makeMarkerNode(endColor);
    labelText_ = makeLengthText();
    textNode_ = SCNNode::nodeWithGeometry(labelText_);
    textNode_->setScale({kLabelScale, kLabelScale, kLabelScale});
}

LineNode::~LineNode() {
    removeFromScene();
}

std::shared_ptr<SCNNode> LineNode::rootNode() const {
    if (!sceneView_ || !sceneView_->scene()) {
        return nullptr;
    }
    return sceneView_->scene()->rootNode();
}

float LineNode::updatePosition(const SCNVector3& position, const std::optional<ARCamera>& camera,
                               Unit unit) {
    // Only the end is smoothed; the start keeps the position it was given.
    recentFocusSquarePositions_.push_back(position);
    keepLast(recentFocusSquarePositions_, kSmoothingCount);
    const SCNVector3 end = *average(recentFocusSquarePositions_);

    if (camera) {
        // A zero-duration turn about the vertical axis only, so the label faces the camera at once
        // and stays upright.
        textNode_->runAction(SCNAction::rotateToX(0.0, cameraFacingYaw(*camera), 0.0, 0.0));
    }

    const auto root = rootNode();
    if (!endNode_->hasParent() && root) {
        root->addChildNode(endNode_);
    }
    endNode_->setPosition(end);

    const SCNVector3 start = startNode_->position();
    const SCNVector3 labelPoint{(end.x + start.x) * 0.5f, (end.y + start.y) * 0.5f + kLabelLift,
                                (end.z + start.z) * 0.5f};

    auto& text = labelText_;
    text->setFont(UIFont::systemFontOfSize(kLabelFontSize, UIFontWeightBold));
    const float dx = end.x - start.x;
    const float dy = end.y - start.y;
    const float dz = end.z - start.z;
    // E.g. a start at (0, 0, 0) and a smoothed end at (0.3, 0, 0.4) give 0.5 m, with the label at
    // (0.15, 0.03, 0.2).
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    text->setString(MeasurementUnit{length, false}.formattedString(unit));
    // Recomputed after each new string, since the text's bounding box changes with it.
    centreLabelPivot(*textNode_);
    textNode_->setPosition(labelPoint);
    if (!textNode_->hasParent() && root) {
        root->addChildNode(textNode_);
    }

    // The line is rebuilt, not stretched, because a CylinderLine's height is fixed when it is
    // made. Without a root, the old line is still removed and no new one replaces it.
    if (lineNode_) {
        lineNode_->removeWithTarget();
        lineNode_.reset();
    }
    // The line needs the scene's root for its target; a LineNode without a view draws none.
    if (root) {
        lineNode_ =
            std::make_shared<CylinderLine>(root, startNode_->position(), endNode_->position(),
                                           kLineRadius, kLineRadialSegments, UIColor::whiteColor());
        root->addChildNode(lineNode_);
    }
    return length;
}

void LineNode::removeFromScene() {
    startNode_->removeFromParentNode();
    endNode_->removeFromParentNode();
    if (lineNode_) {
        lineNode_->removeWithTarget();
    }
    textNode_->removeFromParentNode();
}

} // namespace vantri
