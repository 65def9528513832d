/*
 * Runs the focus square's states and animations. The constructor builds the square node closed and
 * transparent and then opens it. After that, update switches it between open and closed each frame
 * and hands the position to updateTransform. Open and close are scene-graph transactions whose
 * completion blocks chain the next step. isOpen_ flips as soon as a change starts, while
 * isAnimating_ stays true until a close's last transaction has completed. The eight segments are
 * looked up by name on each use, not held.
 */
#include "scene/FocusSquare.h"

#include "core/Angles.h"
#include "core/VectorList.h"
#include "platform/scenegraph/SCNGeometry.h"
#include "platform/scenegraph/SCNTransaction.h"
#include "scene/CameraFacingYaw.h"
#include "scene/NodeUtilities.h"

namespace vantri {
namespace {

using Direction = FocusSquareSegment::Direction;

constexpr float kSegmentLength = 0.5f;
// Up to this camera distance the square shrinks in proportion; beyond it, it grows slowly.
constexpr float kScaleReferenceDistance = 0.7f;
// Hue of the flash colour; flashAction varies only the saturation, with brightness and alpha at 1.
constexpr double kFlashHue = 0.1333;
constexpr const char* kPulseKey = "pulse";
constexpr const char* kFillPlaneName = "fillPlane";
// Names that makeSquareNode gives the bars and that segments() looks up; index i here matches
// entry i of the layout and of both direction tables.
constexpr std::array<const char*, 8> kSegmentNames{"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"};
// Which way each of s1 ... s8 moves when the square opens; closing moves the other way.
constexpr std::array<Direction, 8> kOpenDirections{
    Direction::left, Direction::right, Direction::up,   Direction::up,
    Direction::down, Direction::down,  Direction::left, Direction::right};
constexpr std::array<Direction, 8> kCloseDirections{
    Direction::right, Direction::left, Direction::down,  Direction::down,
    Direction::up,    Direction::up,   Direction::right, Direction::left};

// Opens a transaction without committing it: every change made before the matching commit animates
// over `duration` with ease-out, and a completion block set in between belongs to this
// transaction.
void beginEaseOut(double duration) {
    SCNTransaction::begin();
    SCNTransaction::setAnimationTimingFunction(
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut));
    SCNTransaction::setAnimationDuration(duration);
}

} // namespace

// makeSquareNode leaves isOpen_ false and the square at its closed scale, so the open() that
// follows is not refused and animates the square out to its open size.
FocusSquare::FocusSquare() {
    setOpacity(0.0);
    squareNode_ = makeSquareNode();
    addChildNode(squareNode_);
    open();
    lastPositionOnPlane_.reset();
    lastPosition_.reset();
    recentFocusSquarePositions_.clear();
    anchorsOfVisitedPlanes_.clear();
}

// The anchor is inserted only after close, so the flash happens just the first time that anchor is
// seen. Open and close are refused during a close animation, so a state change asked for then is
// dropped, not queued.
void FocusSquare::update(const SCNVector3& position,
                         const std::shared_ptr<const ARPlaneAnchor>& planeAnchor,
                         const std::optional<ARCamera>& camera) {
    lastPosition_ = position;
    if (planeAnchor) {
        const bool visited = anchorsOfVisitedPlanes_.contains(planeAnchor);
        close(!visited);
        lastPositionOnPlane_ = position;
        anchorsOfVisitedPlanes_.insert(planeAnchor);
    } else {
        open();
    }
    updateTransform(position, camera);
}

void FocusSquare::updateTransform(const SCNVector3& position,
                                  const std::optional<ARCamera>& camera) {
    // Once eight positions are stored, a single jumpy hit moves the square by only an eighth of
    // the jump.
    recentFocusSquarePositions_.push_back(position);
    keepLast(recentFocusSquarePositions_, kSmoothingCount);
    setPosition(*average(recentFocusSquarePositions_));

    float scale = 1.0f;
    if (camera) {
        const float d = worldPosition().distance(camera->transform().translation());
        // The two pieces meet at 0.7 m, where both give 1.0 (0.25 * 0.7 + 0.825). At 0.35 m the
        // scale is 0.5; at 1.5 m it is 1.2.
        scale = d < kScaleReferenceDistance ? d / kScaleReferenceDistance : 0.25f * d + 0.825f;
    }
    setScale({scale, scale, scale});
    if (camera) {
        setRotation({0.0f, 1.0f, 0.0f, cameraFacingYaw(*camera)});
    }
}

// Two transactions of 0.175 s run side by side. The first shows the square, shortens each segment
// to 0.2 towards its corner and starts the pulse when it ends. The second grows the square from
// 0.1649 to 0.17. With any segment missing, only the opacity and the scale change.
void FocusSquare::open() {
    if (isOpen_ || isAnimating_) {
        return;
    }
    const auto segs = segments();

    beginEaseOut(animationDuration / 4.0);
    squareNode_->setOpacity(1.0);
    if (segs) {
        for (std::size_t i = 0; i < segs->size(); ++i) {
            (*segs)[i]->open(kOpenDirections[i], sideLengthForOpenSquareSegments);
        }
    }
    // The square node, not this one: the constructor opens the square before anything can
    // hold a reference to it.
    std::weak_ptr<SCNNode> weakSquare = squareNode_;
    SCNTransaction::setCompletionBlock([weakSquare] {
        if (auto square = weakSquare.lock()) {
            square->runAction(pulseAction(), kPulseKey);
        }
    });
    SCNTransaction::commit();

    beginEaseOut(animationDuration / 4.0);
    squareNode_->setScale({focusSquareSize, focusSquareSize, focusSquareSize});
    SCNTransaction::commit();

    isOpen_ = true;
}

// isAnimating_ stays true through both chained transactions, about 0.35 + 0.175 = 0.525 s. Until
// then every open and close is refused.
void FocusSquare::close(bool flash) {
    if (!isOpen_ || isAnimating_) {
        return;
    }
    isAnimating_ = true;

    squareNode_->removeActionForKey(kPulseKey);
    squareNode_->setOpacity(1.0);

    const std::weak_ptr<SCNNode> weakSelf = weak_from_this();
    beginEaseOut(animationDuration / 2.0);
    // The fade to 0.99 is what this 0.35 s transaction animates. Its completion block then
    // lengthens the segments in a nested 0.175 s transaction, whose own completion clears
    // isAnimating_.
    squareNode_->setOpacity(0.99);
    SCNTransaction::setCompletionBlock([weakSelf] {
        const auto self = std::static_pointer_cast<FocusSquare>(weakSelf.lock());
        if (!self) {
            return;
        }
        beginEaseOut(animationDuration / 4.0);
        if (const auto segs = self->segments()) {
            for (std::size_t i = 0; i < segs->size(); ++i) {
                (*segs)[i]->close(kCloseDirections[i]);
            }
        }
        SCNTransaction::setCompletionBlock([weakSelf] {
            if (const auto done = std::static_pointer_cast<FocusSquare>(weakSelf.lock())) {
                done->isAnimating_ = false;
            }
        });
        SCNTransaction::commit();
    });
    SCNTransaction::commit();

    // These keyframes run on each axis over the full 0.7 s: 0.17, then 0.1955, held, then 0.1600
    // (0.17 * 0.97²), ending at the closed 0.1649.
    for (const char* keyPath : {"transform.scale.x", "transform.scale.y", "transform.scale.z"}) {
        squareNode_->addAnimation(scaleAnimation(keyPath), keyPath);
    }

    // The flash waits 0.525 s. Then the fill plane blinks up to 0.25 opacity and back within 0.175
    // s, while each segment's colour sweeps over the same 0.175 s.
    if (flash) {
        const auto wait = SCNAction::waitForDuration(animationDuration * 0.75);
        const auto fadeIn = SCNAction::fadeOpacityTo(0.25, animationDuration * 0.125);
        const auto fadeOut = SCNAction::fadeOpacityTo(0.0, animationDuration * 0.125);
        if (const auto fill = childNodeWithName(kFillPlaneName, true)) {
            fill->runAction(SCNAction::sequence({wait, fadeIn, fadeOut}));
        }
        const auto flashing = flashAction(animationDuration * 0.25);
        if (const auto segs = segments()) {
            for (const auto& segment : *segs) {
                segment->runAction(SCNAction::sequence({wait, flashing}));
            }
        }
    }

    isOpen_ = false;
}

// The cast also fails for a node with one of these names that is not a FocusSquareSegment.
std::optional<FocusSquare::Segments> FocusSquare::segments() const {
    Segments found;
    for (std::size_t i = 0; i < kSegmentNames.size(); ++i) {
        found[i] = std::dynamic_pointer_cast<FocusSquareSegment>(
            childNodeWithName(kSegmentNames[i], true));
        if (!found[i]) {
            return std::nullopt;
        }
    }
    return found;
}

void FocusSquare::pulse() {
    squareNode_->runAction(pulseAction(), kPulseKey);
}

// One cycle lasts 1 s: 0.5 s down to 0.4 opacity, then 0.5 s back to full. It repeats until it is
// removed by its key.
std::shared_ptr<SCNAction> FocusSquare::pulseAction() {
    auto dim = SCNAction::fadeOpacityTo(0.4, 0.5);
    dim->setTimingMode(SCNActionTimingMode::easeInEaseOut);
    auto brighten = SCNAction::fadeOpacityTo(1.0, 0.5);
    brighten->setTimingMode(SCNActionTimingMode::easeInEaseOut);
    return SCNAction::repeatActionForever(SCNAction::sequence({dim, brighten}));
}

std::shared_ptr<CAKeyframeAnimation> FocusSquare::scaleAnimation(const std::string& keyPath) {
    auto animation = CAKeyframeAnimation::animationWithKeyPath(keyPath);
    const auto easeOut = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
    const auto easeInOut =
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
    const auto linear = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
    const float size = focusSquareSize;
    const float grown = size * 1.15f;
    const float shrunk = size * scaleForClosedSquare * scaleForClosedSquare;
    const float closed = size * scaleForClosedSquare;
    animation->setValues({size, grown, grown, shrunk, closed});
    animation->setKeyTimes({0.0, 0.25, 0.5, 0.75, 1.0});
    animation->setTimingFunctions({easeOut, linear, easeOut, easeInOut});
    animation->setDuration(animationDuration);
    return animation;
}

// p runs from -0.5 to 0.5, so the saturation 2.8 p² + 0.3 is 1.0 at both ends and 0.3 half way. A
// node without a material is skipped.
std::shared_ptr<SCNAction> FocusSquare::flashAction(double duration) {
    return SCNAction::customActionWithDuration(duration, [duration](SCNNode& node, double elapsed) {
        const auto& geometry = node.geometry();
        const auto material = geometry ? geometry->firstMaterial() : nullptr;
        if (!material) {
            return;
        }
        const double p = elapsed / duration - 0.5;
        const double saturation = p * (p * 2.8) + 0.3;
        material->diffuse().setContents(
            UIColor::colorWithHueSaturationBrightnessAlpha(kFlashHue, saturation, 1.0, 1.0));
    });
}

// The outline sits in a unit square around the origin. With thickness 0.018, the horizontal bars
// lie at x = ±0.241, y = ±0.491 and the vertical bars at x = ±0.5, y = ±0.25, each 0.5 long.
std::shared_ptr<SCNNode> FocusSquare::makeSquareNode() {
    const float half = focusSquareThickness / 2.0f;
    const float inner = 0.25f - half; // a horizontal half-edge's centre, short of the corner
    const float edge = 0.5f - half;   // the horizontal edges' centre line
    struct Layout {
        bool vertical;
        float x, y;
    };
    const std::array<Layout, 8> layout{{{false, -inner, -edge},
                                        {false, inner, -edge},
                                        {true, -0.5f, -0.25f},
                                        {true, 0.5f, -0.25f},
                                        {true, -0.5f, 0.25f},
                                        {true, 0.5f, 0.25f},
                                        {false, -inner, edge},
                                        {false, inner, edge}}};
    std::vector<std::shared_ptr<SCNNode>> segmentNodes;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        auto segment = std::make_shared<FocusSquareSegment>(kSegmentNames[i], kSegmentLength,
                                                            focusSquareThickness, focusSquareColor,
                                                            layout[i].vertical);
        segment->setPosition({layout[i].x, layout[i].y, 0.0f});
        segmentNodes.push_back(std::move(segment));
    }

    // 1 - 0.036 + 0.009 = 0.973 on a side.
    const float fillSize = 1.0f - focusSquareThickness * 2.0f + half;
    auto fillGeometry = SCNPlane::planeWithWidth(fillSize, fillSize);
    fillGeometry->setMaterials({makeMaterial(focusSquareColorLight, false)});
    auto fillPlane = SCNNode::nodeWithGeometry(fillGeometry);
    fillPlane->setName(kFillPlaneName);
    fillPlane->setOpacity(0.0);

    auto square = SCNNode::node();
    // A quarter turn about x lays the square's xy plane flat.
    square->setEulerAngles({kHalfPi, 0.0f, 0.0f});
    const float closedScale = focusSquareSize * scaleForClosedSquare;
    square->setScale({closedScale, closedScale, closedScale});
    for (auto& segment : segmentNodes) {
        square->addChildNode(segment);
    }
    square->addChildNode(fillPlane);
    isOpen_ = false;
    renderOnTop(*square);
    return square;
}

} // namespace vantri
