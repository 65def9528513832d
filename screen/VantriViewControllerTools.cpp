// The screen's tools: the torch, the snapshot to the user's pictures, and the one-time tip that
// a tap on the result label changes the unit.
#include "screen/VantriViewController.h"

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/services/AVCaptureDevice.h"
#include "platform/services/PHPhotoLibrary.h"
#include "platform/services/UIImpactFeedbackGenerator.h"
#include "shell/AnalyticsManager.h"
#include "shell/AppManager.h"
#include "shell/UserDefaultsKeys.h"

#include <iostream>

namespace vantri {

namespace {

// Where a torch or lock error goes: the console, never the user.
void logToConsole(const NSError& error) {
    std::cerr << error.localizedDescription() << '\n';
}

} // namespace

void VantriViewController::torch() {
    AnalyticsManager::shared().report("Torch");
    UIImpactFeedbackGenerator(UIImpactFeedbackStyleLight).impactOccurred();
    const auto device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    if (!device || !device->hasTorch()) {
        return;
    }
    if (const auto error = device->lockForConfiguration()) {
        logToConsole(*error);
        return;
    }
    const bool wasLit = device->isTorchActive();
    if (const auto error = device->setTorchModeOnWithLevel(1.0f)) {
        logToConsole(*error);
        // A lock left behind would keep the camera from every later configuration.
        device->unlockForConfiguration();
        return;
    }
    device->setTorchMode(wasLit ? AVCaptureTorchModeOff : AVCaptureTorchModeOn);
    menuButton_.torch->setImage(
        UIImage::imageNamed(device->torchMode() == AVCaptureTorchModeOn ? "torch_on" : "torch_off"),
        UIControlStateNormal);
    device->unlockForConfiguration();
}

void VantriViewController::saveImage(UIControl&) {
    UIImpactFeedbackGenerator(UIImpactFeedbackStyleLight).impactOccurred();
    std::shared_ptr<const UIImage> image = sceneView_->snapshot();
    if (PHPhotoLibrary::authorizationStatus() == PHAuthorizationStatusAuthorized) {
        saveToPhotoLibrary(std::move(image));
        return;
    }
    // The handlers run on the library's thread: they touch nothing of the screen.
    PHPhotoLibrary::requestAuthorization([image](PHAuthorizationStatus status) {
        if (status == PHAuthorizationStatusAuthorized) {
            saveToPhotoLibrary(image);
        } else {
            showMessage("SaveFail", std::string("SaveNeedPermission"), nullptr,
                        kMessageDisplayTime);
        }
    });
}

void VantriViewController::saveToPhotoLibrary(std::shared_ptr<const UIImage> image) {
    PHPhotoLibrary::sharedPhotoLibrary().performChanges(
        [image] { PHAssetChangeRequest::creationRequestForAssetFromImage(image); },
        [](bool, std::optional<NSError> error) {
            // Only the error tells: a save that reports neither is taken as done.
            if (error) {
                showMessage("SaveFail", error->localizedDescription(), nullptr,
                            kMessageDisplayTime);
            } else {
                showMessage("SaveSuccess", std::nullopt, nullptr, kMessageDisplayTime);
            }
        });
}

void VantriViewController::offerUnitHint() {
    if (NSUserDefaults::standardUserDefaults().boolForKey(UserDefaultsKeys::isUnitChangePopShown)) {
        return;
    }
    // Stored before it shows: a crash while it is up must not bring it back at every launch.
    AppManager::shared().markUnitHintShown();

    auto tip = std::make_shared<TipBubbleView>();
    tip->bubbleColor =
        UIColor::colorWithRedGreenBlueAlpha(46.0 / 255.0, 126.0 / 255.0, 243.0 / 255.0, 1.0);
    tip->textColor = UIColor::whiteColor();
    tip->cornerRadius = 12;
    tip->font = UIFont::boldSystemFontOfSize(18);
    tip->shadowRadius = 7;
    tip->shadowOpacity = 0.15f;
    tip->shadowColor = UIColor::blackColor();
    tip->shadowOffset = CGSize{3, 5};
    tip->arrowSize = CGSize{15, 8};
    tip->shouldDismissOnTap = true;
    tip->shouldDismissOnTapOutside = false;
    tip->shouldConsiderOriginatingFrameAsPopTip = true;
    tip->show(NSBundle::mainBundle().localizedStringForKey("Tap to change unit", "", ""),
              TipDirection::down, kUnitHintMaxWidth, view(), resultLabelBg_->frame());
    unitHint_ = tip;
    AnalyticsManager::shared().report("ShowUnitHint");
}

} // namespace vantri
