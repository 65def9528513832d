// The area side of the screen: the finish button that keeps an area, the switch between length
// and area mode, and the pop-out menu the switch lives in.
#include "screen/VantriViewController.h"

#include "platform/services/UIImpactFeedbackGenerator.h"
#include "shell/AnalyticsManager.h"

namespace vantri {

void VantriViewController::finishAreaAction(UIControl&) {
    if (mode_ == MeasurementMode::area && lineSet_ && lineSet_->lines().size() >= 2) {
        // Kept exactly as the last frame update drew it.
        lineSets_.push_back(std::move(lineSet_));
        changeFinishStateWithState(false);
        AnalyticsManager::shared().report("MeasuredByArea");
        return;
    }
    lineSet_.reset();
}

void VantriViewController::changeFinishStateWithState(bool state) {
    if (state == finishButtonState_) {
        return;
    }
    finishButtonState_ = state;
    const CGPoint base = placeButton_->center();
    const CGPoint target{base.x, state ? base.y - kFinishButtonRise : base.y};
    UIView::animateWithDuration(kFinishButtonDuration, [&] { finishButton_->setCenter(target); });
}

void VantriViewController::changeMeasureMode(UIControl& sender) {
    // Tapped from the open menu, the switch closes it.
    if (menuButtonSet()->isOn()) {
        showMenuAction(sender);
    }
    // Released, not kept: their nodes leave the scene with them.
    lineSet_.reset();
    line_.reset();
    if (mode_ == MeasurementMode::area) {
        changeFinishStateWithState(false);
        menuButton_.measurement->setImage(UIImage::imageNamed("menu_area"), UIControlStateNormal);
        const auto place = UIImage::imageNamed("place_length");
        placeButton_->setImage(place, UIControlStateNormal);
        placeButton_->setImage(place, UIControlStateDisabled);
        mode_ = MeasurementMode::length;
        AnalyticsManager::shared().report("RulerMeasure");
    } else {
        menuButton_.measurement->setImage(UIImage::imageNamed("menu_length"), UIControlStateNormal);
        const auto place = UIImage::imageNamed("place_area");
        placeButton_->setImage(place, UIControlStateNormal);
        placeButton_->setImage(place, UIControlStateDisabled);
        mode_ = MeasurementMode::area;
        AnalyticsManager::shared().report("AreaMeasure");
    }
    resultLabel_->setAttributedText(mode_.promptText());
}

void VantriViewController::showMenuAction(UIControl&) {
    UIImpactFeedbackGenerator(UIImpactFeedbackStyleLight).impactOccurred();
    const auto& menu = menuButtonSet();
    if (menu->isOn()) {
        menu->close();
        menuButton_.more->setImage(UIImage::imageNamed("more_off"), UIControlStateNormal);
        AnalyticsManager::shared().report("SettingsClose");
    } else {
        menu->open();
        menuButton_.more->setImage(UIImage::imageNamed("more_on"), UIControlStateNormal);
        AnalyticsManager::shared().report("SettingsOpen");
    }
}

} // namespace vantri
