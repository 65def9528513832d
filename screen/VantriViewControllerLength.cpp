// The place, delete and unit actions: how a touch starts, finishes and clears measurements.
#include "screen/VantriViewController.h"

#include "hittest/WorldPosition.h"
#include "platform/services/UIImpactFeedbackGenerator.h"
#include "shell/AnalyticsManager.h"
#include "shell/AppManager.h"
#include "shell/ApplicationSetting.h"

namespace vantri {

void VantriViewController::bounce(UIView& view) {
    const auto grown = CGAffineTransformMakeScale(1.2, 1.2);
    std::weak_ptr<UIView> weak = view.weak_from_this();
    UIView::animateWithDuration(
        0.2, 0.0, 1.0, 0.0,
        UIViewAnimationOptionCurveEaseOut | UIViewAnimationOptionAllowUserInteraction,
        [&] { view.setTransform(grown); },
        [weak](bool) {
            const auto target = weak.lock();
            if (!target) {
                return;
            }
            UIView::animateWithDuration(0.2, 0.0, 1.0, 0.0,
                                        UIViewAnimationOptionCurveEaseIn |
                                            UIViewAnimationOptionAllowUserInteraction,
                                        [&] { target->setTransform(CGAffineTransformIdentity); });
        });
}

void VantriViewController::placeAction(UIControl& sender) {
    UIImpactFeedbackGenerator(UIImpactFeedbackStyleLight).impactOccurred();
    bounce(sender);
    if (placeSoundID_ != 0) {
        AudioServicesPlaySystemSound(placeSoundID_);
    }

    if (mode_ == MeasurementMode::area) {
        if (lineSet_) {
            // The corner is where the current edge ends after the last frame update.
            lineSet_->addLine();
            return;
        }
        const auto found = worldPosition(*sceneView_, measuredPoint());
        if (found.position) {
            measuredHitKind_ = found.hitKind();
            lineSet_ = std::make_unique<LineSetNode>(sceneView_, *found.position);
        }
        return;
    }

    if (line_) {
        // The second tap: the line keeps the end the last frame update gave it.
        lines_.push_back(std::move(line_));
        offerUnitHint();
        AnalyticsManager::shared().report("MeasuredByRuler");
        return;
    }
    const auto found = worldPosition(*sceneView_, measuredPoint());
    if (found.position) {
        measuredHitKind_ = found.hitKind();
        line_ = std::make_unique<LineNode>(sceneView_, *found.position, UIColor::greenColor(),
                                           UIColor::redColor());
    }
}

void VantriViewController::clearArea(LineSetNode& area) {
    for (const auto& edge : area.lines()) {
        edge->removeFromScene();
    }
    if (area.closeNode()) {
        area.closeNode()->removeFromScene();
    }
    if (area.textNode()) {
        area.textNode()->removeFromParentNode();
    }
}

void VantriViewController::deleteAction(UIControl&) {
    UIImpactFeedbackGenerator(UIImpactFeedbackStyleLight).impactOccurred();
    AnalyticsManager::shared().report("leanLine");
    if (line_) {
        line_->removeFromScene();
        line_.reset();
    }
    for (const auto& finished : lines_) {
        finished->removeFromScene();
    }
    lines_.clear();
    if (lineSet_) {
        clearArea(*lineSet_);
        lineSet_.reset();
    }
    for (const auto& finished : lineSets_) {
        clearArea(*finished);
    }
    lineSets_.clear();

    measureUnit_ = ApplicationSetting::defaultUnit();
    updateResultLabel();
    resultLabel_->setAttributedText(mode_.promptText());
    updateFocusSquare();
    measureValue_.reset();
    updateResultLabel();
    cancelButton_->setImage(UIImage::imageNamed("cancel_and_delete"), UIControlStateNormal);

    if (AppManager::shared().runCount() >= 2) {
        AppManager::shared().requestReviewIfNeeded();
    }
}

void VantriViewController::changeMeasureUnitAction(UIGestureRecognizer&) {
    measureUnit_ = measureUnit_.next();
    updateResultLabel();
    AnalyticsManager::shared().report("ChangeUnit");
}

} // namespace vantri
