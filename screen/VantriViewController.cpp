#include "screen/VantriViewController.h"

#include "platform/ui/UIFont.h"
#include "platform/ui/UIScreen.h"
#include "shell/ApplicationSetting.h"

namespace vantri {

namespace {

// A square button whose image shows in the normal and the disabled state alike.
std::shared_ptr<UIButton> squareButton(double size, std::string_view image) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, size, size));
    const auto picture = UIImage::imageNamed(image);
    button->setImage(picture, UIControlStateNormal);
    button->setImage(picture, UIControlStateDisabled);
    return button;
}

} // namespace

VantriViewController::VantriViewController()
    : resultLabelBg_(std::make_shared<UIView>()),
      sceneView_(std::make_shared<ARSCNView>(UIScreen::mainScreen().bounds())),
      indicator_(std::make_shared<UIImageView>()), resultLabel_(std::make_shared<UILabel>()),
      placeButton_(squareButton(80, "place_length")),
      cancelButton_(squareButton(60, "cancel_and_delete")),
      finishButton_(squareButton(60, "place_done")), menuButton_{squareButton(50, "menu_area"),
                                                                 squareButton(50, "menu_save"),
                                                                 squareButton(50, "torch_off"),
                                                                 squareButton(60, "more_off")},
      measureUnit_(ApplicationSetting::defaultUnit()) {
    resultLabel_->setTextAlignment(NSTextAlignmentCenter);
    resultLabel_->setTextColor(UIColor::blackColor());
    resultLabel_->setNumberOfLines(0);
    resultLabel_->setFont(UIFont::systemFontOfSize(10, UIFontWeightHeavy));
}

VantriViewController::~VantriViewController() {
    if (placeSoundID_ != 0) {
        AudioServicesDisposeSystemSoundID(placeSoundID_);
    }
}

std::shared_ptr<VantriViewController> VantriViewController::self() {
    return std::static_pointer_cast<VantriViewController>(shared_from_this());
}

std::weak_ptr<VantriViewController> VantriViewController::weakSelf() {
    return std::static_pointer_cast<VantriViewController>(weak_from_this().lock());
}

const std::shared_ptr<PopButton>& VantriViewController::menuButtonSet() {
    if (!menuButtonSet_) {
        menuButtonSet_ = std::make_shared<PopButton>(std::vector<std::shared_ptr<UIButton>>{
            menuButton_.measurement, menuButton_.save, menuButton_.torch, menuButton_.more});
    }
    return menuButtonSet_;
}

std::shared_ptr<UIView> VantriViewController::controlNamed(std::string_view name) const {
    if (name == "place") {
        return placeButton_;
    }
    if (name == "finish") {
        return finishButton_;
    }
    if (name == "cancel") {
        return cancelButton_;
    }
    if (name == "result") {
        return resultLabel_;
    }
    if (name == "more") {
        return menuButton_.more;
    }
    if (name == "measurement") {
        return menuButton_.measurement;
    }
    if (name == "save") {
        return menuButton_.save;
    }
    if (name == "torch") {
        return menuButton_.torch;
    }
    return nullptr;
}

CGPoint VantriViewController::windowCenterOf(const UIView& view) {
    return view.convertPointToView(view.bounds().center(), nullptr);
}

void VantriViewController::updateResultLabel() {
    if (!measureValue_) {
        resultLabel_->setAttributedText(mode_.promptText());
        return;
    }
    resultLabel_->setText("");
    resultLabel_->setAttributedText(
        measureValue_->attributedString(measureUnit_, UIFont::boldSystemFontOfSize(60),
                                        UIFont::systemFontOfSize(20), UIColor::blackColor()));
}

CGPoint VantriViewController::measuredPoint() const {
    const auto superview = indicator_->superview();
    if (!superview) {
        return sceneView_->bounds().center();
    }
    return superview->convertPointToView(indicator_->center(), sceneView_.get());
}

std::optional<ARCamera> VantriViewController::currentCamera() const {
    const auto frame = sceneView_->session()->currentFrame();
    if (!frame) {
        return std::nullopt;
    }
    return frame->camera();
}

} // namespace vantri
