#include "scene/LineSetNode.h"

#include "core/MeasurementUnit.h"
#include "core/PlaneDetector.h"
#include "core/VectorList.h"

#include <cmath>

namespace vantri {
namespace {

constexpr float kLabelScale = 0.002f;
constexpr double kLabelFontSize = 10.0;
constexpr double kLabelExtrusionDepth = 0.1;
// The area label floats this far above the corners' centre.
constexpr float kLabelLift = 0.005f;

} // namespace

LineSetNode::LineSetNode(std::shared_ptr<ARSCNView> sceneView, const SCNVector3& startPosition)
    : sceneView_(std::move(sceneView)) {
    lines_.push_back(std::make_unique<LineNode>(sceneView_, startPosition, UIColor::blueColor(),
                                                UIColor::blueColor()));
    currentNode_ = lines_.back().get();

    labelText_ = SCNText::textWithString("--", kLabelExtrusionDepth);
    labelText_->setFont(UIFont::boldSystemFontOfSize(kLabelFontSize));
    auto material = labelText_->firstMaterial();
    material->diffuse().setContents(UIColor::whiteColor());
    material->setDoubleSided(true);
    labelText_->setAlignmentMode(kCAAlignmentCenter);
    labelText_->setTruncationMode(kCATruncationMiddle);
    textNode_ = SCNNode::nodeWithGeometry(labelText_);
    textNode_->setScale({kLabelScale, kLabelScale, kLabelScale});
    textNode_->setHidden(true);
}

LineSetNode::~LineSetNode() {
    textNode_->removeFromParentNode();
}

void LineSetNode::addLine() {
    if (currentNode_->recentFocusSquarePositions().empty()) {
        return;
    }
    const SCNVector3 corner = currentNode_->endNode()->position();
    lines_.push_back(
        std::make_unique<LineNode>(sceneView_, corner, UIColor::blueColor(), UIColor::blueColor()));
    currentNode_ = lines_.back().get();
    resetCloseNode();
}

void LineSetNode::resetCloseNode() {
    if (closeNode_) {
        closeNode_->removeFromScene();
        closeNode_.reset();
    }
    if (lines_.size() < 2) {
        return;
    }
    closeNode_ = std::make_unique<LineNode>(sceneView_, lines_.front()->startNode()->position(),
                                            UIColor::blueColor(), UIColor::blueColor());
}

float LineSetNode::updatePosition(const SCNVector3& position, const std::optional<ARCamera>& camera,
                                  Unit unit) {
    if (closeNode_) {
        closeNode_->updatePosition(position, camera, unit);
    }
    currentNode_->updatePosition(position, camera, unit);
    if (lines_.size() < 2) {
        textNode_->setHidden(true);
        return 0.0f;
    }

    // C1 ... Ck, E, C0: every edge's end, then back to the first corner.
    corners_.clear();
    for (const auto& line : lines_) {
        corners_.push_back(line->endNode()->position());
    }
    corners_.push_back(lines_.front()->startNode()->position());
    const SCNVector3 centre = *average(corners_);
    const float area = std::fabs(polygonArea(corners_));

    labelText_->setString(MeasurementUnit{area, true}.formattedString(unit));
    centreLabelPivot(*textNode_);
    textNode_->setPosition({centre.x, centre.y + kLabelLift, centre.z});
    textNode_->setHidden(false);
    if (!textNode_->hasParent() && sceneView_ && sceneView_->scene()) {
        sceneView_->scene()->rootNode()->addChildNode(textNode_);
    }
    return area;
}

} // namespace vantri
