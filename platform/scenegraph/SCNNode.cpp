/*
 * Implements the scene-graph node: tree links, model transforms, actions, keyframe animations and
 * the presented (drawn) state. Each animatable setter reports the old value to `animations_`
 * before overwriting it, and `presentation` later blends running animations over the model values
 * at a given time. Actions are stepped by `runAction` and `update`; `steppingActions_` makes
 * removals only mark entries while a step is under way, and only the outermost stepping call
 * erases them. World transforms are computed on demand by walking up raw `parent_` pointers, and
 * `composeWorld` adds constraints on top of the presented values.
 */
#include "platform/scenegraph/SCNNode.h"

#include <algorithm>
#include <cmath>

namespace vantri {

using scenegraph_detail::anim;
using scenegraph_detail::Blend;
using scenegraph_detail::sceneTime;
using scenegraph_detail::vec3;
using scenegraph_detail::vec4;

std::shared_ptr<SCNNode> SCNNode::node() {
    return std::make_shared<SCNNode>();
}

std::shared_ptr<SCNNode> SCNNode::nodeWithGeometry(std::shared_ptr<SCNGeometry> geometry) {
    return std::make_shared<SCNNode>(std::move(geometry));
}

// Children may outlive this node through other owners, so their raw back pointers are cleared here
// rather than left dangling.
SCNNode::~SCNNode() {
    for (auto& child : children_) {
        child->parent_ = nullptr;
    }
}

// --- Tree -------------------------------------------------------------------------------------

std::shared_ptr<SCNNode> SCNNode::parentNode() const {
    // `lock` yields empty while no `shared_ptr` owns the parent, for example during its
    // constructor.
    return parent_ ? parent_->weak_from_this().lock() : nullptr;
}

bool SCNNode::isAncestorOrSelf(const SCNNode* node) const {
    // Walks up the raw parent chain; `addChildNode` uses it to refuse anything that would close a
    // loop.
    for (const SCNNode* n = this; n; n = n->parent_) {
        if (n == node) {
            return true;
        }
    }
    return false;
}

void SCNNode::addChildNode(std::shared_ptr<SCNNode> child) {
    if (!child || isAncestorOrSelf(child.get())) {
        return;
    }
    // Taking the child from its old parent first keeps it in at most one `children_` list.
    // Re-adding an existing child of this node removes it and appends it again, so it moves to the
    // end.
    child->removeFromParentNode();
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void SCNNode::removeFromParentNode() {
    if (!parent_) {
        return;
    }
    // The parent may hold the last reference; stay alive until done.
    const auto self = weak_from_this().lock();
    SCNNode* parent = parent_;
    parent_ = nullptr;
    auto& siblings = parent->children_;
    // Matches by identity, not by name; only the first match is erased.
    const auto it = std::find_if(siblings.begin(), siblings.end(),
                                 [this](const auto& c) { return c.get() == this; });
    if (it != siblings.end()) {
        siblings.erase(it);
    }
}

std::shared_ptr<SCNNode> SCNNode::childNodeWithName(std::string_view name, bool recursively) const {
    for (const auto& child : children_) {
        if (child->name_ == name) {
            return child;
        }
        if (recursively) {
            if (auto found = child->childNodeWithName(name, true)) {
                return found;
            }
        }
    }
    return nullptr;
}

// --- Transform ----------------------------------------------------------------------------------

void SCNNode::setPosition(const SCNVector3& position) {
    // The old value must reach the animation set before it is overwritten (3 components, linear
    // blend); the other setters follow the same order.
    animations_.willChange(kPosition, anim(position_), 3, Blend::linear);
    position_ = position;
}

SCNVector3 SCNNode::worldPosition() const {
    // Built from model transforms, so running animations and constraints are not reflected.
    return parent_ ? parent_->worldTransform().transformPoint(position_) : position_;
}

void SCNNode::setWorldPosition(const SCNVector3& p) {
    if (!parent_) {
        setPosition(p);
        return;
    }
    // When the parent's world transform cannot be inverted (a zero scale), the node keeps its
    // current position.
    if (const auto inverse = parent_->worldTransform().inverse()) {
        setPosition(inverse->transformPoint(p));
    }
}

void SCNNode::setScale(const SCNVector3& scale) {
    animations_.willChange(kScale, anim(scale_), 3, Blend::linear);
    scale_ = scale;
}

SCNVector3 SCNNode::eulerAngles() const {
    // Several Euler triples give the same rotation, so the angles last set are returned as given;
    // otherwise they are derived from the quaternion.
    return eulerAngles_ ? *eulerAngles_ : SCNQuaternionToEulerAngles(orientation_);
}

void SCNNode::setEulerAngles(const SCNVector3& angles) {
    // Order matters: `setOrientationKeepingEuler` leaves the cache alone, and the angles are
    // stored only afterwards; `setOrientation` would clear them.
    setOrientationKeepingEuler(SCNQuaternionFromEulerAngles(angles));
    eulerAngles_ = angles;
}

void SCNNode::setRotation(const SCNVector4& axisAngle) {
    setOrientation(SCNQuaternionFromAxisAngle(axisAngle));
}

void SCNNode::setOrientation(const SCNQuaternion& q) {
    setOrientationKeepingEuler(q);
    eulerAngles_.reset();
}

void SCNNode::setOrientationKeepingEuler(const SCNQuaternion& q) {
    animations_.willChange(kOrientation, anim(orientation_), 4, Blend::quaternion);
    // Normalised on store, so (0, 0, 0, 2) is kept as (0, 0, 0, 1).
    orientation_ = SCNQuaternionNormalize(q);
}

SCNMatrix4 SCNNode::transform() const {
    return SCNMatrix4Compose(position_, orientation_, scale_);
}

void SCNNode::setTransform(const SCNMatrix4& transform) {
    // Goes through the three setters, so each part is registered for animation and the Euler cache
    // is cleared.
    const SCNDecomposedTransform d = SCNMatrix4Decompose(transform);
    setPosition(d.position);
    setOrientation(d.orientation);
    setScale(d.scale);
}

void SCNNode::setPivot(const SCNMatrix4& pivot) {
    pivot_ = pivot;
    // A pivot that cannot be inverted (a zero scale) is ignored rather than collapsing the node.
    pivotInverse_ = pivot.isIdentity() ? std::nullopt : pivot.inverse();
}

SCNMatrix4 SCNNode::localTransform() const {
    const SCNMatrix4 m = transform();
    // Points get the inverse pivot first, then the node's transform.
    return pivotInverse_ ? m * *pivotInverse_ : m;
}

SCNMatrix4 SCNNode::worldTransform() const {
    // Recomputed up the whole chain on every call; nothing is cached.
    return parent_ ? parent_->worldTransform() * localTransform() : localTransform();
}

SCNVector3 SCNNode::convertPosition(const SCNVector3& p, const SCNNode* toNode) const {
    const SCNVector3 world = worldTransform().transformPoint(p);
    if (!toNode) {
        return world;
    }
    // If the target's transform cannot be inverted, the point is returned in world space.
    const auto inverse = toNode->worldTransform().inverse();
    return inverse ? inverse->transformPoint(world) : world;
}

namespace {

// Empty when neither the geometry nor any descendant contributes. A geometry box equal to the
// default (zero) box is skipped, so it cannot pull the extent out to the origin.
std::optional<SCNBoundingBox> contentBox(const SCNNode& node) {
    std::optional<SCNBoundingBox> box;
    auto extend = [&box](const SCNVector3& p) {
        if (!box) {
            box = SCNBoundingBox{p, p};
            return;
        }
        box->min = {std::min(box->min.x, p.x), std::min(box->min.y, p.y),
                    std::min(box->min.z, p.z)};
        box->max = {std::max(box->max.x, p.x), std::max(box->max.y, p.y),
                    std::max(box->max.z, p.z)};
    };
    if (const auto& g = node.geometry()) {
        const SCNBoundingBox b = g->boundingBox();
        if (!(b == SCNBoundingBox{})) {
            extend(b.min);
            extend(b.max);
        }
    }
    for (const auto& child : node.childNodes()) {
        const auto cb = contentBox(*child);
        if (!cb) {
            continue;
        }
        const SCNMatrix4 m = child->localTransform();
        // Bits 0, 1 and 2 of `corner` choose max or min for x, y and z; corner 5 (binary 101) is
        // (max.x, min.y, max.z). All eight corners are needed because a rotated box's extent is
        // set by its corners. The model `localTransform` is used, pivot included.
        for (int corner = 0; corner < 8; ++corner) {
            extend(m.transformPoint({corner & 1 ? cb->max.x : cb->min.x,
                                     corner & 2 ? cb->max.y : cb->min.y,
                                     corner & 4 ? cb->max.z : cb->min.z}));
        }
    }
    return box;
}

// "transform.scale.x" and friends -> (property, component); false when not animatable.
bool parseKeyPath(const std::string& path, int& property, int& component) {
    // 'x', 'y' and 'z' map to 0, 1 and 2. Any other letter returns false, although `property` has
    // already been set.
    auto axis = [&component](char c) {
        component = c - 'x';
        return component >= 0 && component <= 2;
    };
    // The property numbers match the private enum: 2 is scale, 0 is position, 3 is opacity.
    for (const char* prefix : {"transform.scale.", "scale."}) {
        const std::string p(prefix);
        // Exactly one character must follow the prefix: "scale.x" (6 + 1 characters) passes, while
        // "scale.xy" fails.
        if (path.size() == p.size() + 1 && path.compare(0, p.size(), p) == 0) {
            property = 2;
            return axis(path.back());
        }
    }
    for (const char* prefix : {"transform.translation.", "position."}) {
        const std::string p(prefix);
        if (path.size() == p.size() + 1 && path.compare(0, p.size(), p) == 0) {
            property = 0;
            return axis(path.back());
        }
    }
    if (path == "opacity") {
        property = 3;
        component = 0;
        return true;
    }
    return false;
}

} // namespace

SCNBoundingBox SCNNode::boundingBox() const {
    return contentBox(*this).value_or(SCNBoundingBox{});
}

// --- Appearance -------------------------------------------------------------------------------

void SCNNode::setOpacity(double opacity) {
    // NaN is ignored. The clamp comes after `willChange`, so 1.5 is stored as 1.0 while the
    // animation starts from the old value, narrowed to float.
    if (std::isnan(opacity)) {
        return;
    }
    animations_.willChange(kOpacity, anim(static_cast<float>(opacity_)), 1, Blend::linear);
    opacity_ = std::clamp(opacity, 0.0, 1.0);
}

void SCNNode::setConstraints(std::vector<std::shared_ptr<SCNConstraint>> constraints) {
    // Null entries are dropped, so `composeWorld` can call every stored constraint.
    std::erase(constraints, nullptr);
    constraints_ = std::move(constraints);
}

// --- Actions --------------------------------------------------------------------------------

void SCNNode::runAction(const std::shared_ptr<SCNAction>& action, std::string key) {
    if (!action) {
        return;
    }
    // An empty key never replaces anything, so unkeyed actions pile up.
    if (!key.empty()) {
        removeActionForKey(key);
    }
    // Keeps this node alive if the first step detaches it and drops its last owner.
    const auto self = weak_from_this().lock();
    actions_.push_back({std::move(key), action, action->makeRunner(), sceneTime()});
    const std::size_t index = actions_.size() - 1;
    // While stepping, removals only mark entries, so `index` stays valid even if the first
    // step runs a block that changes this node's actions.
    const bool wasStepping = steppingActions_;
    // The flag is saved and restored, so a `runAction` nested inside an `update` step leaves
    // erasing to the outer loop, whose indexes stay valid.
    steppingActions_ = true;
    {
        scenegraph_detail::ImplicitAnimationsOff off;
        // The first step is taken at elapsed time 0.
        if (actions_[index].runner->step(*this, 0.0)) {
            actions_[index].finished = true;
        }
    }
    steppingActions_ = wasStepping;
    if (!wasStepping) {
        eraseFinishedActions();
    }
}

void SCNNode::removeActionForKey(const std::string& key) {
    // Marks every entry with the key; erasing waits while stepping so that indexes held by an
    // enclosing loop stay valid.
    for (auto& a : actions_) {
        if (a.key == key) {
            a.finished = true;
        }
    }
    if (!steppingActions_) {
        eraseFinishedActions();
    }
}

void SCNNode::removeAllActions() {
    for (auto& a : actions_) {
        a.finished = true;
    }
    if (!steppingActions_) {
        eraseFinishedActions();
    }
}

void SCNNode::eraseFinishedActions() {
    std::erase_if(actions_, [](const RunningAction& a) { return a.finished; });
}

std::shared_ptr<SCNAction> SCNNode::actionForKey(const std::string& key) const {
    for (const auto& a : actions_) {
        // Entries marked finished but not yet erased are skipped.
        if (!a.finished && a.key == key) {
            return a.action;
        }
    }
    return nullptr;
}

bool SCNNode::hasActions() const {
    return std::any_of(actions_.begin(), actions_.end(),
                       [](const RunningAction& a) { return !a.finished; });
}

void SCNNode::update(double t) {
    if (!actions_.empty()) {
        // A step may detach this node; holding a reference keeps it alive until the loop ends.
        const auto self = weak_from_this().lock();
        const bool wasStepping = steppingActions_;
        steppingActions_ = true;
        {
            scenegraph_detail::ImplicitAnimationsOff off;
            // Indexes, not iterators: a step may run a block that starts more actions here.
            // Those took their first step when run and wait for the next update.
            const std::size_t running = actions_.size();
            for (std::size_t i = 0; i < running; ++i) {
                if (actions_[i].finished) {
                    continue;
                }
                scenegraph_detail::ActionRunner* runner = actions_[i].runner.get();
                // Elapsed time is clamped at zero: with start 2.0 and t 1.5 the runner steps at 0.
                if (runner->step(*this, std::max(0.0, t - actions_[i].start))) {
                    actions_[i].finished = true;
                }
            }
        }
        steppingActions_ = wasStepping;
        if (!wasStepping) {
            eraseFinishedActions();
        }
    }
    // Ended animations on the node and on its geometry are dropped at time t.
    if (!animations_.empty()) {
        animations_.prune(t);
    }
    if (geometry_) {
        geometry_->pruneAnimations(t);
    }
}

// --- Keyframe animations ----------------------------------------------------------------------

void SCNNode::addAnimation(const std::shared_ptr<CAKeyframeAnimation>& animation, std::string key) {
    int property = 0;
    int component = 0;
    // An unsupported key path is dropped silently.
    if (!animation || !parseKeyPath(animation->keyPath(), property, component)) {
        return;
    }
    // The animation is copied, so later edits to the caller's object do not change the running
    // one.
    animations_.addKeyed(std::move(key), property, component,
                         std::make_shared<const CAKeyframeAnimation>(*animation), sceneTime());
}

void SCNNode::removeAnimationForKey(const std::string& key) {
    animations_.removeKeyed(key);
}

void SCNNode::removeAllAnimations() {
    animations_.removeAllKeyed();
}

std::vector<std::string> SCNNode::animationKeys() const {
    return animations_.keys();
}

std::shared_ptr<const CAKeyframeAnimation> SCNNode::animationForKey(const std::string& key) const {
    return animations_.keyed(key);
}

// --- Presentation -----------------------------------------------------------------------------

SCNNodePresentation SCNNode::presentation(double t) const {
    SCNNodePresentation p;
    p.hidden = hidden_;
    // Without animations the model values are shown directly.
    if (animations_.empty()) {
        p.position = position_;
        p.orientation = orientation_;
        p.scale = scale_;
        p.opacity = opacity_;
    } else {
        // The model value is passed together with the component count and blend mode matching the
        // setter's `willChange`.
        p.position = vec3(animations_.present(kPosition, anim(position_), 3, Blend::linear, t));
        // Normalised so that `SCNMatrix4Compose` gets a unit quaternion.
        p.orientation = SCNQuaternionNormalize(
            vec4(animations_.present(kOrientation, anim(orientation_), 4, Blend::quaternion, t)));
        p.scale = vec3(animations_.present(kScale, anim(scale_), 3, Blend::linear, t));
        // Read through the animation only while one runs: the model value is a double and must
        // come back exactly (the screen tests for fully shown and fully hidden).
        p.opacity = opacity_;
        if (animations_.animates(kOpacity, t)) {
            const float shown =
                animations_
                    .present(kOpacity, anim(static_cast<float>(opacity_)), 1, Blend::linear, t)
                    .v[0];
            p.opacity = std::clamp(static_cast<double>(shown), 0.0, 1.0);
        }
    }
    // Built from the presented values; the inverse pivot is applied last, as in `localTransform`.
    p.transform = SCNMatrix4Compose(p.position, p.orientation, p.scale);
    if (pivotInverse_) {
        p.transform = p.transform * *pivotInverse_;
    }
    return p;
}

SCNNodePresentation SCNNode::presentation() const {
    // Reads the scene's clock at the time of the call.
    return presentation(sceneTime());
}

SCNMatrix4 SCNNode::composeWorld(const SCNMatrix4& parentWorld, double t,
                                 SCNNodePresentation* localOut) const {
    SCNNodePresentation p = presentation(t);
    SCNMatrix4 world;
    if (constraints_.empty()) {
        world = parentWorld * p.transform;
    } else {
        // Composed without the pivot, so the constraints see the node's own world position and
        // rotation.
        SCNMatrix4 placed = parentWorld * SCNMatrix4Compose(p.position, p.orientation, p.scale);
        const SCNVector3 at = placed.translation();
        SCNQuaternion q = SCNQuaternionFromMatrix(placed);
        bool turned = false;
        // Constraints run in order; each sees the orientation left by the ones before it, and the
        // last to answer wins.
        for (const auto& c : constraints_) {
            if (const auto o = c->worldOrientation(at, q, t)) {
                q = *o;
                turned = true;
            }
        }
        if (turned) {
            // World scale is the length of each basis column; a first column of (2, 0, 0) gives x
            // scale 2. When no constraint answers, `placed` is kept unchanged.
            const SCNVector3 worldScale{
                SCNVector3{placed.at(0, 0), placed.at(1, 0), placed.at(2, 0)}.length(),
                SCNVector3{placed.at(0, 1), placed.at(1, 1), placed.at(2, 1)}.length(),
                SCNVector3{placed.at(0, 2), placed.at(1, 2), placed.at(2, 2)}.length()};
            placed = SCNMatrix4Compose(at, q, worldScale);
        }
        world = pivotInverse_ ? placed * *pivotInverse_ : placed;
    }
    if (localOut) {
        *localOut = std::move(p);
    }
    return world;
}

SCNMatrix4 SCNNode::presentationWorldTransform(double t, bool withConstraints) const {
    // Ancestors are evaluated at the same t with the same constraint choice; the root's parent is
    // the identity.
    const SCNMatrix4 parentWorld =
        parent_ ? parent_->presentationWorldTransform(t, withConstraints) : SCNMatrix4{};
    if (withConstraints) {
        return composeWorld(parentWorld, t, nullptr);
    }
    return parentWorld * presentation(t).transform;
}

SCNVector3 SCNNode::presentationWorldPosition(double t) const {
    const SCNVector3 p = presentation(t).position;
    // The parent's transform is taken without constraints, matching the presented position of this
    // node.
    return parent_ ? parent_->presentationWorldTransform(t, false).transformPoint(p) : p;
}

} // namespace vantri
