// The AR view: draws the scene over the camera picture, owns the one session of its screen,
// and keeps one scene node per anchor under the scene's root, following the anchor.
//
// The frame loop, once per rendered frame, on the thread that renders (renderFrameAtTime):
//   1. the session asks its source for the frame and publishes it as the current frame;
//   2. the view works out which anchors were added, updated and removed, and queues on the main
//      queue the matching change to each anchor's node (attach under the root, move, detach);
//   3. the delegate hears of each anchor change with that anchor's node, then
//      rendererUpdateAtTime, all still on the rendering thread;
//   4. the view queues the scene's step on the main queue: scene->updateAtTime(t), then a
//      committed draw list for the renderer (drawLists()).
// Nodes are only ever touched on the main thread, in the order above, so the delegate's blocks
// (which it too hands to the main queue) always find its anchor's node attached and in place.
#pragma once

#include "platform/ar/ARHitTestResult.h"
#include "platform/ar/ARSession.h"
#include "platform/foundation/CGGeometry.h"
#include "platform/scenegraph/SCNDrawList.h"
#include "platform/scenegraph/SCNScene.h"
#include "platform/ui/UIImage.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vantri {

class ARSCNView;

using ARSCNDebugOptions = std::uint32_t;
inline constexpr ARSCNDebugOptions ARSCNDebugOptionNone = 0;
// Draw the frame's raw feature points over the picture.
inline constexpr ARSCNDebugOptions ARSCNDebugOptionShowFeaturePoints = 1u << 0;
inline constexpr ARSCNDebugOptions ARSCNDebugOptionShowWorldOrigin = 1u << 1;

// The renderer callbacks arrive on the rendering thread; the session callbacks of the base
// class on the session's. Each should hand its work to the main queue and return.
class ARSCNViewDelegate : public ARSessionObserver {
public:
    virtual void rendererUpdateAtTime(ARSCNView& /*renderer*/, double /*time*/) {}
    virtual void rendererDidAddNode(ARSCNView& /*renderer*/,
                                    const std::shared_ptr<SCNNode>& /*node*/,
                                    const ARAnchorRef& /*anchor*/) {}
    virtual void rendererDidUpdateNode(ARSCNView& /*renderer*/,
                                       const std::shared_ptr<SCNNode>& /*node*/,
                                       const ARAnchorRef& /*anchor*/) {}
    virtual void rendererDidRemoveNode(ARSCNView& /*renderer*/,
                                       const std::shared_ptr<SCNNode>& /*node*/,
                                       const ARAnchorRef& /*anchor*/) {}
};

class ARSCNView {
public:
    // A view with a new, empty scene and a session without a source (see
    // session()->setTrackingSource).
    explicit ARSCNView(CGRect frame = CGRectZero);
    ~ARSCNView();
    ARSCNView(const ARSCNView&) = delete;
    ARSCNView& operator=(const ARSCNView&) = delete;

    // --- View (main thread) ---------------------------------------------------------------------
    CGRect frame() const { return frame_; }
    void setFrame(const CGRect& frame) { frame_ = frame; }
    // (0, 0) and the frame's size: the coordinates of hitTest and unprojectPoint.
    CGRect bounds() const { return {CGPointZero, {frame_.width(), frame_.height()}}; }

    // Held weakly. Also receives the session's observer callbacks.
    void setDelegate(std::weak_ptr<ARSCNViewDelegate> delegate);
    std::shared_ptr<ARSCNViewDelegate> delegate() const;

    const std::shared_ptr<SCNScene>& scene() const;
    // Anchor nodes move to the new scene's root with the next frame.
    void setScene(std::shared_ptr<SCNScene> scene);
    const std::shared_ptr<ARSession>& session() const { return session_; }

    ARSCNDebugOptions debugOptions() const { return debugOptions_.load(); }
    void setDebugOptions(ARSCNDebugOptions options) { debugOptions_.store(options); }

    // --- Queries on the current frame (main thread) ----------------------------------------------
    // Where the ray through `point` (in bounds coordinates) meets detected planes, nearest
    // first; empty without a current frame. Types: ARHitTestResultTypeExistingPlaneUsingExtent
    // (within each plane's extent) and ARHitTestResultTypeExistingPlane (planes without end);
    // feature points are the caller's business (see the frame's raw feature points).
    std::vector<ARHitTestResult> hitTest(const CGPoint& point, ARHitTestResultType types) const;
    // Screen (x, y, depth) to world with the current frame's camera and this view's size; depth
    // 1 gives the point on the far plane. Without a frame the camera sits at the origin.
    SCNVector3 unprojectPoint(const SCNVector3& point) const;
    // World to screen (x, y) and depth.
    SCNVector3 projectPoint(const SCNVector3& point) const;
    // The camera used by both, for renderers and tests.
    ARCamera currentCamera() const;

    // The picture with the virtual content as rendered, made by the renderer that set the hook;
    // empty when no renderer is attached or it could not draw.
    using SnapshotRenderer = std::function<std::shared_ptr<UIImage>(const ARSCNView&)>;
    std::shared_ptr<UIImage> snapshot() const;
    void setSnapshotRenderer(SnapshotRenderer renderer);

    // The node the view made for an anchor (equal anchors find the same node), and back; empty
    // when there is none. Main thread.
    std::shared_ptr<SCNNode> nodeForAnchor(const ARAnchorRef& anchor) const;
    ARAnchorRef anchorForNode(const std::shared_ptr<SCNNode>& node) const;

    // --- Frame loop (the rendering thread, one thread at a time) ---------------------------------
    void renderFrameAtTime(double time);
    // The scene as last committed on the main thread, for the renderer.
    const SCNDrawListExchange& drawLists() const { return *drawLists_; }

private:
    class SessionForwarder;
    struct MainState; // what the main thread owns: the scene and the anchor nodes

    CGRect frame_;
    std::shared_ptr<MainState> main_;
    std::shared_ptr<ARSession> session_;
    std::shared_ptr<SessionForwarder> forwarder_;
    std::shared_ptr<SCNDrawListExchange> drawLists_;
    std::atomic<ARSCNDebugOptions> debugOptions_{ARSCNDebugOptionNone};

    mutable std::mutex delegateMutex_;
    std::weak_ptr<ARSCNViewDelegate> delegate_;
    SnapshotRenderer snapshotRenderer_;

    // Rendering thread only: the anchors of the last frame and the node made for each.
    std::vector<ARAnchorRef> renderedAnchors_;
    std::unordered_map<ARAnchorIdentifier, std::shared_ptr<SCNNode>> renderedNodes_;
};

} // namespace vantri
