// The reticle on the surface under the screen centre: a square that closes over a detected
// plane (flashing the first time it lands on one) and opens into four pulsing corner brackets
// elsewhere. It follows the smoothed hit position, grows with the distance to the camera and
// turns with the camera's heading. Create it with std::make_shared: its animations call back
// through a weak reference to it.
#pragma once

#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARCamera.h"
#include "platform/scenegraph/CAKeyframeAnimation.h"
#include "platform/scenegraph/SCNAction.h"
#include "platform/scenegraph/SCNNode.h"
#include "platform/ui/UIColor.h"
#include "scene/FocusSquareSegment.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantri {

class FocusSquare final : public SCNNode {
public:
    static constexpr float focusSquareSize = 0.17f;
    static constexpr float focusSquareThickness = 0.018f;
    static constexpr float scaleForClosedSquare = 0.97f;
    static constexpr double sideLengthForOpenSquareSegments = 0.2;
    static constexpr double animationDuration = 0.7;
    static constexpr UIColor focusSquareColor{1.0, static_cast<double>(0.82882756f), 0.0, 1.0};
    static constexpr UIColor focusSquareColorLight{1.0, static_cast<double>(0.93126744f),
                                                   static_cast<double>(0.48465514f), 1.0};
    static constexpr std::size_t kSmoothingCount = 8;

    using Segments = std::array<std::shared_ptr<FocusSquareSegment>, 8>;

    // Transparent, open and animating towards its open size; the screen fades it in.
    FocusSquare();

    // The per-frame entry with the position found under the screen centre: closes over a plane
    // anchor (flashing on one not seen before), opens without one, then moves, scales and turns.
    void update(const SCNVector3& position, const std::shared_ptr<const ARPlaneAnchor>& planeAnchor,
                const std::optional<ARCamera>& camera);

    // Refused while open or while a close is animating.
    void open();
    // Refused unless open (and not animating).
    void close(bool flash);

    void updateTransform(const SCNVector3& position, const std::optional<ARCamera>& camera);
    // "s1" ... "s8" below this node, or absent unless all eight are there.
    std::optional<Segments> segments() const;
    void pulse();

    std::shared_ptr<SCNNode> makeSquareNode();
    static std::shared_ptr<SCNAction> pulseAction();
    static std::shared_ptr<CAKeyframeAnimation> scaleAnimation(const std::string& keyPath);
    // Sweeps the node's first material's diffuse colour from full saturation down and back.
    static std::shared_ptr<SCNAction> flashAction(double duration);

    bool isOpen() const { return isOpen_; }
    bool isAnimating() const { return isAnimating_; }
    const std::optional<SCNVector3>& lastPosition() const { return lastPosition_; }
    const std::optional<SCNVector3>& lastPositionOnPlane() const { return lastPositionOnPlane_; }
    const std::vector<SCNVector3>& recentFocusSquarePositions() const {
        return recentFocusSquarePositions_;
    }
    const ARAnchorSet& anchorsOfVisitedPlanes() const { return anchorsOfVisitedPlanes_; }
    // The node that carries the outline and the fill plane.
    const std::shared_ptr<SCNNode>& squareNode() const { return squareNode_; }

private:
    std::optional<SCNVector3> lastPositionOnPlane_;
    std::optional<SCNVector3> lastPosition_;
    bool isOpen_ = false;
    std::vector<SCNVector3> recentFocusSquarePositions_;
    ARAnchorSet anchorsOfVisitedPlanes_;
    bool isAnimating_ = false;
    std::shared_ptr<SCNNode> squareNode_;
};

} // namespace vantri
