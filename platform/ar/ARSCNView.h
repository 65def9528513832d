// The AR view: a view of the screen that shows the camera picture with the scene drawn over it,
// owns the one session of its screen, and keeps one scene node per anchor under the scene's
// root, following the anchor. It sits in the view tree like any other view: views beneath it
// are covered by its picture, views above it are drawn over the picture.
//
// Its part of the frame loop, once per frame:
//   1. updateTracking (on the thread that renders): the session asks its source for the frame
//      and publishes it as the current frame; the view works out which anchors were added,
//      updated and removed, and queues on the main queue the matching change to each anchor's
//      node (attach under the root, move, detach); then the delegate hears of each anchor change
//      with that anchor's node, then rendererUpdateAtTime, all still on the rendering thread.
//   2. commitScene (main thread, after the main queue has run): the scene's actions and
//      animations step, and the scene is committed as a draw list for the renderer
//      (drawLists()).
// Nodes are only ever touched on the main thread, in the order above, so the delegate's blocks
// (which it too hands to the main queue) always find its anchor's node attached and in place.
#pragma once

#include "platform/ar/ARHitTestResult.h"
#include "platform/ar/ARSession.h"
#include "platform/foundation/CGGeometry.h"
#include "platform/scenegraph/SCNDrawList.h"
#include "platform/scenegraph/SCNScene.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIView.h"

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

// Draws an AR view's picture: the camera picture with the committed virtual content. The
// backend the program chose provides it (see ARSCNView::setDefaultRenderer).
class ARViewRenderer {
public:
    virtual ~ARViewRenderer() = default;
    // The view as it stands, its size times `scale` in pixels; empty when it cannot draw. Any
    // thread, one call at a time per renderer.
    virtual std::shared_ptr<UIImage> renderView(const ARSCNView& view, double scale) = 0;
};

class ARSCNView : public UIView {
public:
    // A view with a new, empty scene, a session on the program's default tracking source and
    // the program's default renderer (either may be absent).
    explicit ARSCNView(CGRect frame = CGRectZero);
    ~ARSCNView() override;

    // The renderer and snapshot hook every new AR view gets. Set by the program before the app
    // starts; an empty pointer leaves new views without one.
    static void setDefaultRenderer(std::shared_ptr<ARViewRenderer> renderer);
    std::shared_ptr<ARViewRenderer> renderer() const;
    void setRenderer(std::shared_ptr<ARViewRenderer> renderer);

    // --- View (main thread) ---------------------------------------------------------------------
    // The bounds' size, readable from any thread: the viewport that the renderer draws and that
    // hit tests and unprojectPoint work in.
    CGSize viewportSize() const;
    void layoutSubviews() override;
    bool isRenderedContentHost() const override { return true; }
    using UIView::hitTest;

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

    // The picture with the virtual content as rendered, without the views over it, at the main
    // screen's scale: made by the snapshot hook when one is set, else by the view's renderer;
    // empty when there is neither or it could not draw.
    using SnapshotRenderer = std::function<std::shared_ptr<UIImage>(const ARSCNView&)>;
    std::shared_ptr<UIImage> snapshot() const;
    void setSnapshotRenderer(SnapshotRenderer renderer);

    // The node the view made for an anchor (equal anchors find the same node), and back; empty
    // when there is none. Main thread.
    std::shared_ptr<SCNNode> nodeForAnchor(const ARAnchorRef& anchor) const;
    ARAnchorRef anchorForNode(const std::shared_ptr<SCNNode>& node) const;

    // --- Frame loop ------------------------------------------------------------------------------
    // The tracking half of a frame, on the thread that renders (one thread at a time).
    void updateTracking(double time);
    // The scene half, on the main thread: steps the scene to `time` and commits its draw list.
    void commitScene(double time);
    // Both halves for a driver that renders freely on a thread of its own: the scene's step is
    // queued on the main queue behind the frame's blocks.
    void renderFrameAtTime(double time);
    // The scene as last committed on the main thread, for the renderer.
    const SCNDrawListExchange& drawLists() const { return *drawLists_; }

private:
    class SessionForwarder;
    struct MainState; // what the main thread owns: the scene and the anchor nodes

    std::shared_ptr<MainState> main_;
    std::shared_ptr<ARSession> session_;
    std::shared_ptr<SessionForwarder> forwarder_;
    std::shared_ptr<SCNDrawListExchange> drawLists_;
    std::atomic<ARSCNDebugOptions> debugOptions_{ARSCNDebugOptionNone};

    mutable std::mutex delegateMutex_;
    std::weak_ptr<ARSCNViewDelegate> delegate_;
    SnapshotRenderer snapshotRenderer_;
    std::shared_ptr<ARViewRenderer> renderer_;
    CGSize viewportSize_; // under delegateMutex_

    // Rendering thread only: the anchors of the last frame and the node made for each.
    std::vector<ARAnchorRef> renderedAnchors_;
    std::unordered_map<ARAnchorIdentifier, std::shared_ptr<SCNNode>> renderedNodes_;
};

} // namespace vantri
