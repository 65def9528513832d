// A node of the retained scene graph: a transform, an optional geometry, children, and the
// actions, animations and constraints that move it. Nodes are shared (std::shared_ptr); a
// child refers to its parent without owning it, and a parent that goes away leaves its
// children without a parent. Subclasses may add children in their constructors.
//
// Model values (what the getters return) change at once; the presented values (what is drawn)
// follow them through transaction and keyframe animations and constraints. Main thread only.
#pragma once

#include "platform/scenegraph/CAKeyframeAnimation.h"
#include "platform/scenegraph/SCNAction.h"
#include "platform/scenegraph/SCNAnimationSupport.h"
#include "platform/scenegraph/SCNConstraint.h"
#include "platform/scenegraph/SCNGeometry.h"
#include "platform/scenegraph/SCNMatrix4.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantri {

// A node's own values as drawn at one time.
struct SCNNodePresentation {
    SCNVector3 position;
    SCNQuaternion orientation = SCNQuaternionIdentity;
    SCNVector3 scale{1.0f, 1.0f, 1.0f};
    double opacity = 1.0;
    bool hidden = false;
    // Position * orientation * scale * inverse(pivot), in the parent's space.
    SCNMatrix4 transform;

    SCNVector3 eulerAngles() const { return SCNQuaternionToEulerAngles(orientation); }
};

class SCNNode : public std::enable_shared_from_this<SCNNode> {
public:
    static std::shared_ptr<SCNNode> node();
    static std::shared_ptr<SCNNode> nodeWithGeometry(std::shared_ptr<SCNGeometry> geometry);

    SCNNode() = default;
    explicit SCNNode(std::shared_ptr<SCNGeometry> geometry) : geometry_(std::move(geometry)) {}
    virtual ~SCNNode();
    SCNNode(const SCNNode&) = delete;
    SCNNode& operator=(const SCNNode&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::shared_ptr<SCNGeometry>& geometry() const { return geometry_; }
    void setGeometry(std::shared_ptr<SCNGeometry> geometry) { geometry_ = std::move(geometry); }

    // --- Tree -------------------------------------------------------------------------------
    // Empty when detached (or while the parent is still being constructed).
    std::shared_ptr<SCNNode> parentNode() const;
    bool hasParent() const { return parent_ != nullptr; }
    // A copy, in the order the children were added.
    std::vector<std::shared_ptr<SCNNode>> childNodes() const { return children_; }
    // Appends the child, first taking it from any parent it has. Adding an empty pointer, the
    // node itself or one of its ancestors (which would make a loop) does nothing.
    void addChildNode(std::shared_ptr<SCNNode> child);
    // Detaches the node; a detached node stays detached and a second call does nothing.
    void removeFromParentNode();
    // The first node with this name among the children, or, when recursive, anywhere below
    // (depth first, children in order).
    std::shared_ptr<SCNNode> childNodeWithName(std::string_view name, bool recursively) const;

    // --- Transform (metres, radians) ----------------------------------------------------------
    SCNVector3 position() const { return position_; }
    void setPosition(const SCNVector3& position);
    // Where the node's position lies in world space, from the current model values.
    SCNVector3 worldPosition() const;
    // Moves the node so that its world position becomes `p`; unchanged when a parent's
    // transform cannot be inverted.
    void setWorldPosition(const SCNVector3& p);
    SCNVector3 scale() const { return scale_; }
    void setScale(const SCNVector3& scale);
    // Pitch (x), yaw (y), roll (z), applied roll first, then yaw, then pitch. Returns the
    // angles last set when the orientation has not changed otherwise since.
    SCNVector3 eulerAngles() const;
    void setEulerAngles(const SCNVector3& angles);
    // Axis-angle (x, y, z, angle); (0, 0, 0, 0) when there is no rotation.
    SCNVector4 rotation() const { return SCNQuaternionToAxisAngle(orientation_); }
    void setRotation(const SCNVector4& axisAngle);
    SCNQuaternion orientation() const { return orientation_; }
    void setOrientation(const SCNQuaternion& q);
    // Position * rotation * scale (the pivot is separate).
    SCNMatrix4 transform() const;
    // Splits the matrix into position, rotation and scale; later changes to one of them keep
    // the others.
    void setTransform(const SCNMatrix4& transform);
    // The point about which the node is placed, turned and scaled, in its own space.
    SCNMatrix4 pivot() const { return pivot_; }
    void setPivot(const SCNMatrix4& pivot);
    // transform() * inverse(pivot()).
    SCNMatrix4 localTransform() const;
    SCNMatrix4 worldTransform() const;
    // Converts a point between this node's space and another node's (world when empty).
    SCNVector3 convertPosition(const SCNVector3& p, const SCNNode* toNode) const;
    // The extent of the geometry and of every descendant's, in this node's space; zero when
    // there is nothing. A text geometry reflects its current string at once.
    SCNBoundingBox boundingBox() const;

    // --- Appearance ---------------------------------------------------------------------------
    // 0...1, animatable; applies to the whole subtree.
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    // Higher orders are drawn later.
    int renderingOrder() const { return renderingOrder_; }
    void setRenderingOrder(int order) { renderingOrder_ = order; }
    const std::vector<std::shared_ptr<SCNConstraint>>& constraints() const { return constraints_; }
    void setConstraints(std::vector<std::shared_ptr<SCNConstraint>> constraints);

    // --- Actions --------------------------------------------------------------------------------
    // Starts now (on the scene's clock) and takes its first step at once; later steps come with
    // each scene update while the node is in the scene. A keyed action replaces one running
    // under the same key; an empty key means none.
    void runAction(const std::shared_ptr<SCNAction>& action, std::string key = {});
    // Stops the action where it is; the node keeps the values it reached.
    void removeActionForKey(const std::string& key);
    void removeAllActions();
    std::shared_ptr<SCNAction> actionForKey(const std::string& key) const;
    bool hasActions() const;

    // --- Keyframe animations --------------------------------------------------------------------
    // Copies the animation and starts it now. Key paths: "transform.scale.x|y|z" (also
    // "scale.x|y|z"), "position.x|y|z", "opacity"; any other does nothing. It replaces one
    // under the same key, lies over the model value while it runs, and is removed at its end.
    void addAnimation(const std::shared_ptr<CAKeyframeAnimation>& animation, std::string key);
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    std::shared_ptr<const CAKeyframeAnimation> animationForKey(const std::string& key) const;

    // --- Presentation ---------------------------------------------------------------------------
    // The node's own values as drawn at time t (constraints are not part of them).
    SCNNodePresentation presentation(double t) const;
    // As drawn now on the scene's clock.
    SCNNodePresentation presentation() const;
    // The world transform drawn at time t: presented values of the node and its ancestors,
    // and, when asked, constraints.
    SCNMatrix4 presentationWorldTransform(double t, bool withConstraints = true) const;
    // Where the node's presented position lies in world space at time t (no constraints).
    SCNVector3 presentationWorldPosition(double t) const;

    // --- Driven by the scene once per frame -----------------------------------------------------
    // Steps running actions to time t and forgets finished animations.
    void update(double t);

    // The world transform for a node whose parent is drawn with `parentWorld`, at time t,
    // constraints applied; `localOut` receives the presented values.
    SCNMatrix4 composeWorld(const SCNMatrix4& parentWorld, double t,
                            SCNNodePresentation* localOut) const;

private:
    friend class SCNScene; // walks children_ without copying them each frame

    enum Property : int { kPosition = 0, kOrientation = 1, kScale = 2, kOpacity = 3 };

    struct RunningAction {
        std::string key;
        std::shared_ptr<SCNAction> action;
        std::unique_ptr<scenegraph_detail::ActionRunner> runner;
        double start;
        bool finished = false;
    };

    void setOrientationKeepingEuler(const SCNQuaternion& q);
    bool isAncestorOrSelf(const SCNNode* node) const;
    void eraseFinishedActions();

    std::string name_;
    std::shared_ptr<SCNGeometry> geometry_;
    SCNNode* parent_ = nullptr; // cleared by the parent's destructor and on detach
    std::vector<std::shared_ptr<SCNNode>> children_;

    SCNVector3 position_;
    SCNQuaternion orientation_ = SCNQuaternionIdentity;
    std::optional<SCNVector3> eulerAngles_; // as last set, while still true
    SCNVector3 scale_{1.0f, 1.0f, 1.0f};
    SCNMatrix4 pivot_;
    std::optional<SCNMatrix4> pivotInverse_; // absent for the identity pivot
    double opacity_ = 1.0;
    bool hidden_ = false;
    int renderingOrder_ = 0;
    std::vector<std::shared_ptr<SCNConstraint>> constraints_;

    std::vector<RunningAction> actions_;
    bool steppingActions_ = false;
    scenegraph_detail::AnimationSet animations_;
};

} // namespace vantri
