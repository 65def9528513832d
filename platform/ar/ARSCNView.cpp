/*
 * Connects an AR session to a scene graph across two threads. renderFrameAtTime, called on the
 * render thread, advances tracking and keeps a render-side record of anchors and their nodes. It
 * then posts main-queue tasks that attach, move or remove those nodes, and then step and commit
 * the scene into the draw-list exchange. MainState holds what only those tasks and main-thread
 * callers touch; delegateMutex_ guards the delegate, renderer, snapshot hook and viewport size
 * that both threads read. Hit tests and projections use the session's current frame and the view's
 * bounds.
 */
#include "platform/ar/ARSCNView.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/UIScreen.h"

#include <algorithm>
#include <cmath>

namespace vantri {

// Passes the session's observer callbacks on to the view's delegate, as long as the view lives.
class ARSCNView::SessionForwarder final : public ARSessionObserver {
public:
    // Holds a plain reference to the view; the view's destructor replaces it as the session's
    // observer.
    explicit SessionForwarder(ARSCNView& view) : view_(view) {}
    void sessionDidFailWithError(ARSession& session, const NSError& error) override {
        if (auto delegate = view_.delegate()) {
            delegate->sessionDidFailWithError(session, error);
        }
    }
    void sessionCameraDidChangeTrackingState(ARSession& session, const ARCamera& camera) override {
        if (auto delegate = view_.delegate()) {
            delegate->sessionCameraDidChangeTrackingState(session, camera);
        }
    }

private:
    ARSCNView& view_;
};

// Every queued task shares it by pointer, so tasks posted before the view is destroyed still find
// a live scene and node table.
struct ARSCNView::MainState {
    struct Entry {
        std::shared_ptr<SCNNode> node;
        ARAnchorRef anchor;
    };
    std::shared_ptr<SCNScene> scene = SCNScene::scene();
    std::unordered_map<ARAnchorIdentifier, Entry> nodes;
};

namespace {

struct RendererDefaults {
    std::mutex mutex;
    std::shared_ptr<ARViewRenderer> renderer;
};

// Never destroyed, like the other process-wide defaults the program sets.
RendererDefaults& rendererDefaults() {
    static auto* d = new RendererDefaults;
    return *d;
}

} // namespace

void ARSCNView::setDefaultRenderer(std::shared_ptr<ARViewRenderer> renderer) {
    std::lock_guard lock(rendererDefaults().mutex);
    rendererDefaults().renderer = std::move(renderer);
}

ARSCNView::ARSCNView(CGRect frame)
    : UIView(frame), main_(std::make_shared<MainState>()), session_(std::make_shared<ARSession>()),
      forwarder_(std::make_shared<SessionForwarder>(*this)),
      drawLists_(std::make_shared<SCNDrawListExchange>()), viewportSize_(frame.size) {
    session_->setViewObserver(forwarder_);
    std::lock_guard lock(rendererDefaults().mutex);
    renderer_ = rendererDefaults().renderer;
}

std::shared_ptr<ARViewRenderer> ARSCNView::renderer() const {
    std::lock_guard lock(delegateMutex_);
    return renderer_;
}

void ARSCNView::setRenderer(std::shared_ptr<ARViewRenderer> renderer) {
    std::lock_guard lock(delegateMutex_);
    renderer_ = std::move(renderer);
}

CGSize ARSCNView::viewportSize() const {
    std::lock_guard lock(delegateMutex_);
    return viewportSize_;
}

void ARSCNView::layoutSubviews() {
    const CGSize size = bounds().size;
    std::lock_guard lock(delegateMutex_);
    // Guarded like the delegate so that viewportSize() can be read from another thread.
    viewportSize_ = size;
}

ARSCNView::~ARSCNView() {
    session_->setViewObserver({});
}

void ARSCNView::setDelegate(std::weak_ptr<ARSCNViewDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<ARSCNViewDelegate> ARSCNView::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

const std::shared_ptr<SCNScene>& ARSCNView::scene() const {
    return main_->scene;
}

void ARSCNView::setScene(std::shared_ptr<SCNScene> scene) {
    // A null scene or the current one is ignored; otherwise every anchor node made so far is added
    // under the new scene's root.
    if (!scene || scene == main_->scene) {
        return;
    }
    main_->scene = std::move(scene);
    for (const auto& [id, entry] : main_->nodes) {
        main_->scene->rootNode()->addChildNode(entry.node);
    }
}

ARCamera ARSCNView::currentCamera() const {
    if (const auto frame = session_->currentFrame()) {
        return frame->camera();
    }
    // Without a frame this is a default camera: tracking not available, with the default field of
    // view and viewport.
    return ARCamera{};
}

SCNVector3 ARSCNView::unprojectPoint(const SCNVector3& point) const {
    // Both projections use bounds().size as the viewport, not viewportSize().
    return currentCamera().unprojectPoint(point, bounds().size);
}

SCNVector3 ARSCNView::projectPoint(const SCNVector3& point) const {
    return currentCamera().projectPoint(point, bounds().size);
}

std::vector<ARHitTestResult> ARSCNView::hitTest(const CGPoint& point,
                                                ARHitTestResultType types) const {
    std::vector<ARHitTestResult> results;
    const auto frame = session_->currentFrame();
    const bool withinExtent = types & ARHitTestResultTypeExistingPlaneUsingExtent;
    const bool endless = types & ARHitTestResultTypeExistingPlane;
    // Only the two existing-plane types are handled, so a request for feature points or estimated
    // planes alone returns nothing.
    if (!frame || !(withinExtent || endless)) {
        return results;
    }
    const ARCamera& camera = frame->camera();
    const SCNVector3 origin = camera.position();
    const SCNVector3 direction = camera.rayDirection(point, bounds().size);
    for (const auto& anchor : frame->anchors()) {
        const auto* plane = dynamic_cast<const ARPlaneAnchor*>(anchor.get());
        if (!plane) {
            continue;
        }
        // Into the anchor's space, where the plane is y = 0. Anchors are rigid, so the inverse
        // rotation is the transpose.
        const SCNMatrix4& t = plane->transform();
        double o[3];
        double d[3];
        for (int axis = 0; axis < 3; ++axis) {
            const double dx = double(origin.x) - t.at(0, 3);
            const double dy = double(origin.y) - t.at(1, 3);
            const double dz = double(origin.z) - t.at(2, 3);
            o[axis] = t.at(0, axis) * dx + t.at(1, axis) * dy + t.at(2, axis) * dz;
            d[axis] = t.at(0, axis) * double(direction.x) + t.at(1, axis) * double(direction.y) +
                      t.at(2, axis) * double(direction.z);
        }
        if (d[1] == 0.0) {
            continue;
        }
        // The plane is y = 0, so the ray meets it where o.y + d.y·t = 0; a camera 1.5 m above a
        // floor, looking straight down, gives t = 1.5 / 1. The unit direction and a length-keeping
        // rotation make t a distance in metres.
        const double distance = -o[1] / d[1];
        // Hits behind the camera, at its origin, or with no finite distance are dropped.
        if (!(distance > 0.0) || !std::isfinite(distance)) {
            continue;
        }
        const double x = o[0] + d[0] * distance;
        const double z = o[2] + d[2] * distance;
        const SCNVector3& c = plane->center();
        const SCNVector3& e = plane->extent();
        // Extent is the full width and depth about center: with center 0 and extent 2 x 1, a hit
        // at z = 0.6 is outside, since 0.6 > 0.5.
        const bool inside =
            std::fabs(x - c.x) <= 0.5 * double(e.x) && std::fabs(z - c.z) <= 0.5 * double(e.z);
        if (!endless && !inside) {
            continue;
        }
        ARHitTestResult result;
        // UsingExtent is reported only for a hit inside the extent when that type was requested;
        // every other hit reaching here is an endless-plane hit.
        result.type = inside && withinExtent ? ARHitTestResultTypeExistingPlaneUsingExtent
                                             : ARHitTestResultTypeExistingPlane;
        result.distance = static_cast<float>(distance);
        result.localTransform =
            SCNMatrix4MakeTranslation(static_cast<float>(x), 0.0f, static_cast<float>(z));
        result.worldTransform = t * result.localTransform;
        // The world point straight from the ray, without the float round trip through x and z.
        result.worldTransform.at(0, 3) = static_cast<float>(origin.x + direction.x * distance);
        result.worldTransform.at(1, 3) = static_cast<float>(origin.y + direction.y * distance);
        result.worldTransform.at(2, 3) = static_cast<float>(origin.z + direction.z * distance);
        result.anchor = anchor;
        results.push_back(std::move(result));
    }
    // stable_sort keeps the anchor order among hits at equal distance.
    std::stable_sort(
        results.begin(), results.end(),
        [](const ARHitTestResult& a, const ARHitTestResult& b) { return a.distance < b.distance; });
    return results;
}

std::shared_ptr<UIImage> ARSCNView::snapshot() const {
    SnapshotRenderer hook;
    std::shared_ptr<ARViewRenderer> renderer;
    {
        std::lock_guard lock(delegateMutex_);
        hook = snapshotRenderer_;
        renderer = renderer_;
    }
    // The hook and renderer were copied under the lock and are called outside it, so they can call
    // back into methods that take the non-recursive delegateMutex_.
    if (hook) {
        return hook(*this);
    }
    return renderer ? renderer->renderView(*this, UIScreen::mainScreen().scale()) : nullptr;
}

void ARSCNView::setSnapshotRenderer(SnapshotRenderer renderer) {
    std::lock_guard lock(delegateMutex_);
    snapshotRenderer_ = std::move(renderer);
}

// Reads the main-side table, which gains a node only once the queued add task has run.
std::shared_ptr<SCNNode> ARSCNView::nodeForAnchor(const ARAnchorRef& anchor) const {
    if (!anchor) {
        return nullptr;
    }
    const auto it = main_->nodes.find(anchor->identifier());
    return it == main_->nodes.end() ? nullptr : it->second.node;
}

ARAnchorRef ARSCNView::anchorForNode(const std::shared_ptr<SCNNode>& node) const {
    for (const auto& [id, entry] : main_->nodes) {
        if (entry.node == node) {
            return entry.anchor;
        }
    }
    return nullptr;
}

void ARSCNView::renderFrameAtTime(double time) {
    updateTracking(time);
    // Stepping and committing run on the main queue. The task is posted after any node changes
    // updateTracking just posted, and it captures the shared state and exchange rather than this.
    MainQueue::main().async([state = main_, lists = drawLists_, time] {
        state->scene->updateAtTime(time);
        lists->publish(state->scene->commitDrawList(time));
    });
}

void ARSCNView::commitScene(double time) {
    // Does the same step and commit directly on the calling thread, touching main_ without going
    // through the queue.
    main_->scene->updateAtTime(time);
    drawLists_->publish(main_->scene->commitDrawList(time));
}

void ARSCNView::updateTracking(double time) {
    struct Change {
        enum Kind { add, update, remove } kind;
        std::shared_ptr<SCNNode> node;
        ARAnchorRef anchor;
    };
    std::vector<Change> changes;
    // A null result means no new frame: there are no node changes, but the delegate still gets
    // rendererUpdateAtTime.
    if (const ARFrameRef frame = session_->update(time)) {
        // renderedAnchors_ and renderedNodes_ are this thread's own record of what has been handed
        // to the scene, diffed against each new frame.
        const ARAnchorChanges diff = anchorChangesBetween(renderedAnchors_, frame->anchors());
        renderedAnchors_ = frame->anchors();
        // Removals are queued first, then additions, then updates, and the main task and the
        // delegate both see them in that order.
        for (const auto& anchor : diff.removed) {
            const auto it = renderedNodes_.find(anchor->identifier());
            if (it != renderedNodes_.end()) {
                changes.push_back({Change::remove, it->second, anchor});
                renderedNodes_.erase(it);
            }
        }
        for (const auto& anchor : diff.added) {
            // The node is created here, so the delegate and the main-queue task both get the same
            // node object.
            auto node = SCNNode::node();
            renderedNodes_[anchor->identifier()] = node;
            changes.push_back({Change::add, std::move(node), anchor});
        }
        for (const auto& anchor : diff.updated) {
            changes.push_back({Change::update, renderedNodes_.at(anchor->identifier()), anchor});
        }
    }

    auto& queue = MainQueue::main();
    if (!changes.empty()) {
        // The task copies changes, so it owns its nodes and anchors however long the queue takes.
        queue.async([state = main_, changes] {
            for (const auto& change : changes) {
                const ARAnchorIdentifier id = change.anchor->identifier();
                switch (change.kind) {
                case Change::add:
                    change.node->setTransform(change.anchor->transform());
                    state->scene->rootNode()->addChildNode(change.node);
                    state->nodes[id] = {change.node, change.anchor};
                    break;
                case Change::update:
                    change.node->setTransform(change.anchor->transform());
                    state->nodes[id] = {change.node, change.anchor};
                    break;
                case Change::remove:
                    change.node->removeFromParentNode();
                    state->nodes.erase(id);
                    break;
                }
            }
        });
    }
    // Delegate calls run on this thread and may come before the queued task has attached or moved
    // the node.
    if (const auto delegate = this->delegate()) {
        for (const auto& change : changes) {
            switch (change.kind) {
            case Change::add:
                delegate->rendererDidAddNode(*this, change.node, change.anchor);
                break;
            case Change::update:
                delegate->rendererDidUpdateNode(*this, change.node, change.anchor);
                break;
            case Change::remove:
                delegate->rendererDidRemoveNode(*this, change.node, change.anchor);
                break;
            }
        }
        delegate->rendererUpdateAtTime(*this, time);
    }
}

} // namespace vantri
