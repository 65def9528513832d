// Everything that moves with the frames: the focus square on the surface under the centre, the
// too-close gate, the measurement in progress stretched to the centre, and the table of
// detected planes. The AR view calls in on its rendering thread; each call only posts a block
// to the main queue, one per call, none skipped.
#include "screen/VantriViewController.h"

#include "hittest/WorldPosition.h"
#include "platform/foundation/MainQueue.h"
#include "platform/scenegraph/SCNAction.h"
#include "shell/ApplicationSetting.h"

namespace vantri {

namespace {
const std::string kFocusSquareFadeKey = "fade";
} // namespace

void VantriViewController::updateFocusSquare() {
    // A fade takes its first step only with the scene's next update, so the opacity reads
    // the same for that frame: without the running fade's key this would start a new fade
    // from 0 every frame, each one holding the square at 0.
    if (focusSquare_ && !focusSquare_->actionForKey(kFocusSquareFadeKey)) {
        const bool display = ApplicationSetting::displayFocus();
        if (display && focusSquare_->opacity() == 0.0) {
            focusSquare_->runAction(SCNAction::fadeInWithDuration(0.5), kFocusSquareFadeKey);
        } else if (!display && focusSquare_->opacity() == 1.0) {
            focusSquare_->runAction(SCNAction::fadeOutWithDuration(0.5), kFocusSquareFadeKey);
        }
    }
    const auto found = worldPosition(*sceneView_, sceneView_->bounds().center());
    if (found.position && focusSquare_) {
        focusSquare_->update(*found.position, found.planeAnchor, currentCamera());
    }
}

void VantriViewController::updateMeasurement() {
    const auto found = worldPosition(*sceneView_, measuredPoint());
    if (!found.position) {
        return;
    }
    const std::optional<ARCamera> camera = currentCamera();
    if (!camera) {
        return; // no distance to test without a camera
    }
    const SCNVector3 p = *found.position;
    const float distance = (camera->position() - p).length();
    if (distance < kMinimumPlacingDistance) {
        if (!line_) {
            placeButton_->setEnabled(false);
            indicator_->setImage(UIImage::imageNamed("img_indicator_disable"));
        }
        return;
    }
    placeButton_->setEnabled(true);
    measuredHitKind_ = found.hitKind();
    indicator_->setImage(UIImage::imageNamed("img_indicator_enable"));

    if (mode_ == MeasurementMode::area) {
        if (lineSet_) {
            const float area = lineSet_->updatePosition(p, camera, measureUnit_);
            measureValue_ = MeasurementUnit{area, true};
            updateResultLabel();
            changeFinishStateWithState(lineSet_->lines().size() > 1);
            cancelButton_->setImage(UIImage::imageNamed("cancel_back"), UIControlStateNormal);
        } else {
            changeFinishStateWithState(false);
            cancelButton_->setImage(UIImage::imageNamed("cancel_and_delete"), UIControlStateNormal);
        }
        return;
    }
    if (line_) {
        const float length = line_->updatePosition(p, camera, measureUnit_);
        measureValue_ = MeasurementUnit{length, false};
        updateResultLabel();
        cancelButton_->setImage(UIImage::imageNamed("cancel_back"), UIControlStateNormal);
    } else {
        cancelButton_->setImage(UIImage::imageNamed("cancel_and_delete"), UIControlStateNormal);
    }
}

void VantriViewController::rendererUpdateAtTime(ARSCNView&, double) {
    MainQueue::main().async([weak = weakSelf()] {
        if (const auto screen = weak.lock()) {
            screen->updateFocusSquare();
            screen->updateMeasurement();
        }
    });
}

void VantriViewController::rendererDidAddNode(ARSCNView&, const std::shared_ptr<SCNNode>& node,
                                              const ARAnchorRef& anchor) {
    MainQueue::main().async([weak = weakSelf(), node, anchor] {
        const auto screen = weak.lock();
        const auto plane = std::dynamic_pointer_cast<const ARPlaneAnchor>(anchor);
        if (!screen || !plane) {
            return;
        }
        auto shown = std::make_shared<Plane>(plane);
        if (const auto old = screen->planes_.find(anchor); old != screen->planes_.end()) {
            old->second->removeFromParentNode();
        }
        screen->planes_.insert_or_assign(anchor, shown);
        if (node) {
            node->addChildNode(shown);
        }
        screen->indicator_->setImage(UIImage::imageNamed("img_indicator_enable"));
    });
}

void VantriViewController::rendererDidUpdateNode(ARSCNView&, const std::shared_ptr<SCNNode>&,
                                                 const ARAnchorRef& anchor) {
    MainQueue::main().async([weak = weakSelf(), anchor] {
        const auto screen = weak.lock();
        const auto plane = std::dynamic_pointer_cast<const ARPlaneAnchor>(anchor);
        if (!screen || !plane) {
            return;
        }
        const auto entry = screen->planes_.find(anchor);
        if (entry == screen->planes_.end()) {
            return;
        }
        entry->second->setAnchor(plane);
        entry->second->updateOcclusionNode();
    });
}

void VantriViewController::rendererDidRemoveNode(ARSCNView&, const std::shared_ptr<SCNNode>&,
                                                 const ARAnchorRef& anchor) {
    MainQueue::main().async([weak = weakSelf(), anchor] {
        const auto screen = weak.lock();
        if (!screen || !std::dynamic_pointer_cast<const ARPlaneAnchor>(anchor)) {
            return;
        }
        const auto entry = screen->planes_.find(anchor);
        if (entry == screen->planes_.end()) {
            return;
        }
        const auto plane = entry->second;
        screen->planes_.erase(entry);
        plane->removeFromParentNode();
    });
}

} // namespace vantri
