// What the renderer draws for one frame: every visible node that carries a geometry, flattened
// to its world transform, geometry and materials as presented at the frame's time, its
// effective opacity and its rendering order. A committed draw list never changes, so the main
// thread can hand it to the render thread and go on editing the scene.
#pragma once

#include "platform/scenegraph/SCNGeometry.h"
#include "platform/scenegraph/SCNMatrix4.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vantri {

struct SCNDrawItem {
    SCNMatrix4 worldTransform;
    std::shared_ptr<const SCNGeometrySnapshot> geometry;
    float opacity = 1.0f; // the node's times its ancestors'
    int renderingOrder = 0;
};

struct SCNDrawList {
    double time = 0.0;
    // In drawing order: by rendering order, then in tree order (depth first, children in the
    // order added).
    std::vector<SCNDrawItem> items;
};

// The hand-over point between the thread that commits frames and the thread that draws them:
// the drawer always gets the latest complete list.
class SCNDrawListExchange {
public:
    void publish(std::shared_ptr<const SCNDrawList> list) {
        std::lock_guard lock(mutex_);
        latest_ = std::move(list);
    }
    std::shared_ptr<const SCNDrawList> latest() const {
        std::lock_guard lock(mutex_);
        return latest_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const SCNDrawList> latest_;
};

} // namespace vantri
