// One frame of world tracking: when it was taken, the camera, the raw feature points (which
// may be absent), every anchor known at that moment and the picture the camera took. Frames are
// immutable and handed around as shared pointers, so the main thread can read one while the tracker
// makes the next.
#pragma once

#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARCamera.h"
#include "platform/ar/ARCapturedImage.h"
#include "platform/ar/ARPointCloud.h"

#include <memory>
#include <vector>

namespace vantri {

using ARAnchorList = std::shared_ptr<const std::vector<ARAnchorRef>>;

class ARFrame {
public:
    ARFrame(double timestamp, ARCamera camera, std::shared_ptr<const ARPointCloud> rawFeaturePoints,
            std::vector<ARAnchorRef> anchors,
            std::shared_ptr<const ARCapturedImage> capturedImage = nullptr)
        : ARFrame(timestamp, std::move(camera), std::move(rawFeaturePoints),
                  std::make_shared<const std::vector<ARAnchorRef>>(std::move(anchors)),
                  std::move(capturedImage)) {}
    // Frames whose anchors did not change may share one list: a long recording then costs
    // memory for what changed, not for every anchor in every frame.
    ARFrame(double timestamp, ARCamera camera, std::shared_ptr<const ARPointCloud> rawFeaturePoints,
            ARAnchorList anchors, std::shared_ptr<const ARCapturedImage> capturedImage = nullptr)
        : timestamp_(timestamp), camera_(std::move(camera)),
          rawFeaturePoints_(std::move(rawFeaturePoints)),
          anchors_(anchors ? std::move(anchors) : emptyAnchorList()),
          capturedImage_(std::move(capturedImage)) {}

    // Seconds on the tracker's clock.
    double timestamp() const { return timestamp_; }
    const ARCamera& camera() const { return camera_; }
    // Empty when the tracker reported no point cloud for this frame.
    const std::shared_ptr<const ARPointCloud>& rawFeaturePoints() const {
        return rawFeaturePoints_;
    }
    // In the order the tracker first reported them.
    const std::vector<ARAnchorRef>& anchors() const { return *anchors_; }
    const ARAnchorList& sharedAnchors() const { return anchors_; }
    // What the camera saw; empty when the source has no picture (a recording without its room).
    const std::shared_ptr<const ARCapturedImage>& capturedImage() const { return capturedImage_; }

    // Everything the tracking of the frame says, compared value by value (anchors by their
    // contents); the picture is not compared.
    bool hasSameContents(const ARFrame& other) const;

private:
    static ARAnchorList emptyAnchorList();

    double timestamp_;
    ARCamera camera_;
    std::shared_ptr<const ARPointCloud> rawFeaturePoints_;
    ARAnchorList anchors_;
    std::shared_ptr<const ARCapturedImage> capturedImage_;
};

using ARFrameRef = std::shared_ptr<const ARFrame>;

// What changed in the anchors from one frame to the next: new identifiers, identifiers whose
// contents differ, and identifiers that are gone, each in frame order.
struct ARAnchorChanges {
    std::vector<ARAnchorRef> added;
    std::vector<ARAnchorRef> updated;
    std::vector<ARAnchorRef> removed; // as last reported
};
ARAnchorChanges anchorChangesBetween(const std::vector<ARAnchorRef>& before,
                                     const std::vector<ARAnchorRef>& after);

} // namespace vantri
