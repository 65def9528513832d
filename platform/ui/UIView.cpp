#include "platform/ui/UIView.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIViewAnimation.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vantri {

using ui_detail::ViewAnimation;

namespace {

constexpr double kHitTestMinimumAlpha = 0.01; // nearly invisible views let touches through

// Atomic so that a display thread may read them; views are changed on the main thread only.
std::atomic<std::uint64_t> gDisplayRevision{1};
std::atomic<double> gAnimationsEnd{0.0};

void cutShort(ViewAnimation& a) {
    auto& group = a.group;
    group->finished = false;
    if (--group->live == 0) {
        // Nothing of the group is left to wait for.
        auto g = group;
        MainQueue::main().async([g] { g->fire(); });
    }
}

} // namespace

UIView::UIView() = default;

UIView::UIView(const CGRect& frame) {
    center_ = frame.center();
    bounds_ = CGRectMake(0, 0, frame.width(), frame.height());
}

UIView::~UIView() {
    for (auto& view : subviews_) {
        view->superview_ = nullptr;
    }
    for (auto& recognizer : gestureRecognizers_) {
        recognizer->view_ = nullptr;
    }
}

// --- Geometry --------------------------------------------------------------------------------

CGRect UIView::frame() const {
    const CGSize size = bounds_.size;
    const CGRect local = CGRectMake(-size.width * 0.5, -size.height * 0.5, size.width, size.height);
    const CGRect r =
        transform_.isIdentity() ? local : CGRectApplyAffineTransform(local, transform_);
    return CGRectMake(r.origin.x + center_.x, r.origin.y + center_.y, r.size.width, r.size.height);
}

void UIView::setFrame(const CGRect& frame) {
    const CGSize oldSize = bounds_.size;
    willChange(kCenter);
    willChange(kBounds);
    center_ = frame.center();
    bounds_.size = {frame.width(), frame.height()};
    if (!(bounds_.size == oldSize)) {
        layoutSubviews();
    }
}

void UIView::setBounds(const CGRect& bounds) {
    const CGSize oldSize = bounds_.size;
    willChange(kBounds);
    bounds_ = {bounds.origin, {bounds.width(), bounds.height()}};
    if (!(bounds_.size == oldSize)) {
        layoutSubviews();
    }
}

void UIView::setCenter(const CGPoint& center) {
    willChange(kCenter);
    center_ = center;
}

void UIView::setTransform(const CGAffineTransform& transform) {
    willChange(kTransform);
    transform_ = transform;
}

void UIView::setAlpha(double alpha) {
    willChange(kAlpha);
    alpha_ = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
}

void UIView::setBackgroundColor(std::optional<UIColor> color) {
    willChange(kBackground);
    backgroundColor_ = color;
}

void UIView::setHidden(bool hidden) {
    if (hidden != hidden_) {
        setNeedsDisplay();
    }
    hidden_ = hidden;
}

void UIView::setClipsToBounds(bool clips) {
    if (clips != clipsToBounds_) {
        setNeedsDisplay();
    }
    clipsToBounds_ = clips;
}

CALayer& UIView::layer() {
    setNeedsDisplay();
    return layer_;
}

void UIView::setNeedsDisplay() {
    gDisplayRevision.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t UIView::displayRevision() {
    return gDisplayRevision.load(std::memory_order_relaxed);
}

double UIView::animationsEndTime() {
    return gAnimationsEnd.load(std::memory_order_relaxed);
}

// --- Tree ------------------------------------------------------------------------------------

std::shared_ptr<UIView> UIView::superview() const {
    return superview_ ? superview_->shared_from_this() : nullptr;
}

bool UIView::isAncestorOrSelf(const UIView* view) const {
    for (const UIView* v = this; v; v = v->superview_) {
        if (v == view) {
            return true;
        }
    }
    return false;
}

bool UIView::isDescendantOfView(const UIView* view) const {
    return view && isAncestorOrSelf(view);
}

void UIView::addSubview(std::shared_ptr<UIView> view) {
    insertSubviewAtIndex(std::move(view), subviews_.size());
}

void UIView::insertSubviewAtIndex(std::shared_ptr<UIView> view, std::size_t index) {
    if (!view || isAncestorOrSelf(view.get())) {
        return;
    }
    view->detachFromSuperview();
    setNeedsDisplay();
    view->superview_ = this;
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), std::move(view));
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    const auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it != subviews_.end()) {
        std::rotate(it, it + 1, subviews_.end());
        setNeedsDisplay();
    }
}

void UIView::detachFromSuperview() {
    if (!superview_) {
        return;
    }
    UIView* parent = superview_;
    superview_ = nullptr;
    setNeedsDisplay();
    auto& siblings = parent->subviews_;
    const auto it = std::find_if(siblings.begin(), siblings.end(),
                                 [this](const auto& v) { return v.get() == this; });
    if (it != siblings.end()) {
        siblings.erase(it);
    }
}

void UIView::removeFromSuperview() {
    // The superview may hold the last reference; stay alive until done.
    const auto self = weak_from_this().lock();
    detachFromSuperview();
}

UIWindow* UIView::window() const {
    const UIView* root = this;
    while (root->superview_) {
        root = root->superview_;
    }
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(root));
}

// --- Touches ---------------------------------------------------------------------------------

std::shared_ptr<UIView> UIView::hitTest(const CGPoint& point, const UIEvent* event) {
    if (hidden_ || !userInteractionEnabled_ || alpha_ < kHitTestMinimumAlpha) {
        return nullptr;
    }
    const double now = UIAnimationTime();
    for (const auto& a : animations_) {
        if (!a.allowsInteraction && now < a.end()) {
            return nullptr;
        }
    }
    if (!pointInside(point, event)) {
        return nullptr;
    }
    const auto subviews = subviews_; // a hit test may rearrange views
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto hit = (*it)->hitTest((*it)->fromSuperview(point), event)) {
            return hit;
        }
    }
    return shared_from_this();
}

bool UIView::pointInside(const CGPoint& point, const UIEvent*) const {
    return bounds_.contains(point);
}

CGPoint UIView::toSuperview(const CGPoint& p) const {
    const CGPoint offset{p.x - bounds_.midX(), p.y - bounds_.midY()};
    const CGPoint moved = CGPointApplyAffineTransform(offset, transform_);
    return {center_.x + moved.x, center_.y + moved.y};
}

CGPoint UIView::fromSuperview(const CGPoint& p) const {
    const auto inverse = CGAffineTransformInvert(transform_);
    if (!inverse) {
        return bounds_.center();
    }
    const CGPoint local = CGPointApplyAffineTransform({p.x - center_.x, p.y - center_.y}, *inverse);
    return {local.x + bounds_.midX(), local.y + bounds_.midY()};
}

CGPoint UIView::convertPointToView(const CGPoint& point, const UIView* view) const {
    CGPoint p = point;
    for (const UIView* v = this; v->superview_; v = v->superview_) {
        p = v->toSuperview(p);
    }
    return view ? view->convertPointFromView(p, nullptr) : p;
}

CGPoint UIView::convertPointFromView(const CGPoint& point, const UIView* view) const {
    const CGPoint inRoot = view ? view->convertPointToView(point, nullptr) : point;
    std::vector<const UIView*> chain;
    for (const UIView* v = this; v->superview_; v = v->superview_) {
        chain.push_back(v);
    }
    CGPoint p = inRoot;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        p = (*it)->fromSuperview(p);
    }
    return p;
}

CGRect UIView::convertRectToView(const CGRect& rect, const UIView* view) const {
    const CGPoint a = convertPointToView({rect.minX(), rect.minY()}, view);
    const CGPoint b = convertPointToView({rect.maxX(), rect.maxY()}, view);
    return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x),
                      std::fabs(b.y - a.y));
}

CGRect UIView::convertRectFromView(const CGRect& rect, const UIView* view) const {
    const CGPoint a = convertPointFromView({rect.minX(), rect.minY()}, view);
    const CGPoint b = convertPointFromView({rect.maxX(), rect.maxY()}, view);
    return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x),
                      std::fabs(b.y - a.y));
}

void UIView::addGestureRecognizer(std::shared_ptr<UIGestureRecognizer> recognizer) {
    if (!recognizer || recognizer->view_ == this) {
        return;
    }
    if (recognizer->view_) {
        recognizer->view_->removeGestureRecognizer(recognizer);
    }
    recognizer->view_ = this;
    gestureRecognizers_.push_back(std::move(recognizer));
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    const auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
    if (it != gestureRecognizers_.end()) {
        (*it)->view_ = nullptr;
        gestureRecognizers_.erase(it);
    }
}

// --- Animation -------------------------------------------------------------------------------

UIView::Values UIView::modelValues(Property property) const {
    switch (property) {
    case kCenter:
        return {center_.x, center_.y};
    case kBounds:
        return {bounds_.origin.x, bounds_.origin.y, bounds_.size.width, bounds_.size.height};
    case kTransform:
        return {transform_.a, transform_.b,  transform_.c,
                transform_.d, transform_.tx, transform_.ty};
    case kAlpha:
        return {alpha_};
    case kBackground:
        if (backgroundColor_) {
            const UIColor& c = *backgroundColor_;
            return {c.red, c.green, c.blue, c.alpha};
        }
        return {};
    }
    return {};
}

UIView::Values UIView::presentedValues(Property property, double t) const {
    Values value = modelValues(property);
    for (const auto& a : animations_) {
        if (a.property != property || t >= a.end()) {
            continue;
        }
        const double f = a.pacing.progress(t - a.begin, a.duration);
        for (std::size_t i = 0; i < value.size(); ++i) {
            value[i] = a.from[i] + (value[i] - a.from[i]) * f;
        }
    }
    return value;
}

void UIView::willChange(Property property) {
    setNeedsDisplay();
    const double now = UIAnimationTime();
    const Values from = presentedValues(property, now);
    // Ended animations are forgotten; a running one of this property is cut short (a new
    // animation starts from where it has got to).
    for (auto it = animations_.begin(); it != animations_.end();) {
        if (now >= it->end()) {
            it = animations_.erase(it);
        } else if (it->property == property) {
            cutShort(*it);
            it = animations_.erase(it);
        } else {
            ++it;
        }
    }
    const ui_detail::AnimationContext* context = ui_detail::currentAnimationContext();
    if (!context || context->duration <= 0.0) {
        return;
    }
    ViewAnimation a;
    a.property = property;
    a.from = from;
    a.begin = now + context->delay;
    a.duration = context->duration;
    a.pacing = context->pacing;
    a.allowsInteraction = context->allowsInteraction;
    a.group = context->group;
    ++a.group->live;
    a.group->end = std::max(a.group->end, a.end());
    double end = gAnimationsEnd.load(std::memory_order_relaxed);
    while (a.end() > end &&
           !gAnimationsEnd.compare_exchange_weak(end, a.end(), std::memory_order_relaxed)) {
    }
    animations_.push_back(std::move(a));
}

UIViewPresentation UIView::presentation(double t) const {
    UIViewPresentation p;
    if (animations_.empty()) {
        return {center_, bounds_, transform_, alpha_, backgroundColor_};
    }
    const Values c = presentedValues(kCenter, t);
    const Values b = presentedValues(kBounds, t);
    const Values m = presentedValues(kTransform, t);
    p.center = {c[0], c[1]};
    p.bounds = CGRectMake(b[0], b[1], b[2], b[3]);
    p.transform = {m[0], m[1], m[2], m[3], m[4], m[5]};
    p.alpha = std::clamp(presentedValues(kAlpha, t)[0], 0.0, 1.0);
    p.backgroundColor = backgroundColor_;
    for (const auto& a : animations_) {
        if (a.property == kBackground && t < a.end()) {
            const Values v = presentedValues(kBackground, t);
            p.backgroundColor = UIColor{v[0], v[1], v[2], std::clamp(v[3], 0.0, 1.0)};
            break;
        }
    }
    return p;
}

UIViewPresentation UIView::presentation() const {
    return presentation(UIAnimationTime());
}

bool UIView::isAnimating(double t) const {
    return std::any_of(animations_.begin(), animations_.end(),
                       [t](const ViewAnimation& a) { return t < a.end(); });
}

} // namespace vantri
