// The measuring screen's controls laid out as the screen lays them out on a 375 x 812 point
// phone, for the painter's golden pictures and its benchmark: the result label over its rounded
// background, the reticle, the place, finish and cancel buttons and the pop-out menu, with an
// alert and the unit tip available on request.
#pragma once

#include "core/MeasurementUnit.h"
#include "platform/ui/TipBubbleView.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "screen/PopButton.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantri::testing {

inline std::shared_ptr<UIButton> mockupButton(double side, const std::string& image) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, side, side));
    button->setImage(UIImage::imageNamed(image), UIControlStateNormal);
    button->setImage(UIImage::imageNamed(image), UIControlStateDisabled);
    return button;
}

struct ScreenMockup {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> controller;
    std::shared_ptr<UIView> resultLabelBg;
    std::shared_ptr<UILabel> resultLabel;
    std::shared_ptr<UIImageView> indicator;
    std::shared_ptr<UIButton> placeButton, cancelButton, finishButton;
    std::shared_ptr<UIButton> measurement, save, torch, more;
    std::shared_ptr<PopButton> menu;
    std::shared_ptr<TipBubbleView> tip;

    ScreenMockup() {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 812));
        controller = std::make_shared<UIViewController>();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        const auto& root = controller->view();
        const double W = 375;
        const double H = 812;

        resultLabelBg = std::make_shared<UIView>(CGRectMake(30, 40, W - 60, 70));
        resultLabelBg->setBackgroundColor(UIColor::colorWithWhiteAlpha(1.0, 0.8));
        resultLabelBg->layer().cornerRadius = 35;
        resultLabelBg->setClipsToBounds(true);
        resultLabel = std::make_shared<UILabel>(CGRectMake(40, 40, W - 80, 70));
        resultLabel->setTextAlignment(NSTextAlignmentCenter);
        resultLabel->setNumberOfLines(0);
        resultLabel->setAttributedText(MeasurementUnit{1.2345f, false}.attributedString(
            Unit::centimeter, UIFont::boldSystemFontOfSize(60), UIFont::systemFontOfSize(20),
            UIColor::blackColor()));
        root->addSubview(resultLabelBg);
        root->addSubview(resultLabel);

        indicator = std::make_shared<UIImageView>(UIImage::imageNamed("img_indicator_enable"));
        indicator->setFrame(CGRectMake((W - 60) * 0.5, (H - 60) * 0.5, 60, 60));
        root->addSubview(indicator);

        finishButton = mockupButton(60, "place_done");
        placeButton = mockupButton(80, "place_length");
        root->addSubview(finishButton);
        root->addSubview(placeButton);
        placeButton->setFrame(CGRectMake((W - 80) * 0.5, H - 30 - 80, 80, 80));
        finishButton->setCenter(placeButton->center());
        const double y = placeButton->frame().minY();
        cancelButton = mockupButton(60, "cancel_and_delete");
        cancelButton->setFrame(CGRectMake(40, y + 10, 60, 60));
        root->addSubview(cancelButton);

        measurement = mockupButton(50, "menu_area");
        save = mockupButton(50, "menu_save");
        torch = mockupButton(50, "torch_off");
        more = mockupButton(60, "more_off");
        menu = std::make_shared<PopButton>(
            std::vector<std::shared_ptr<UIButton>>{measurement, save, torch, more});
        root->addSubview(menu);
        menu->setFrame(CGRectMake(W - 40 - 60, y + 10, 60, 60));
    }

    void openMenu() {
        menu->open();
        more->setImage(UIImage::imageNamed("more_on"), UIControlStateNormal);
    }

    std::shared_ptr<UIAlertController> presentAlert(bool animated) {
        auto alert = UIAlertController::alertControllerWithTitle(
            "Initializing", "Move the phone slowly to find a surface.",
            UIAlertControllerStyleAlert);
        controller->presentViewController(alert, animated);
        return alert;
    }

    void showTip() {
        tip = std::make_shared<TipBubbleView>();
        tip->bubbleColor = UIColor::colorWithRedGreenBlueAlpha(
            0.1803921568627451, 0.49411764705882355, 0.9529411764705882, 1.0);
        tip->textColor = UIColor::whiteColor();
        tip->cornerRadius = 12;
        tip->font = UIFont::boldSystemFontOfSize(18);
        tip->shadowRadius = 7;
        tip->shadowOpacity = 0.15f;
        tip->shadowColor = UIColor::blackColor();
        tip->shadowOffset = {3, 5};
        tip->arrowSize = {15, 8};
        tip->shouldDismissOnTap = true;
        tip->shouldDismissOnTapOutside = false;
        tip->shouldConsiderOriginatingFrameAsPopTip = true;
        tip->show("Tap to change unit", TipDirection::down, 250, controller->view(),
                  resultLabelBg->frame());
    }
};

// A stand-in for the camera picture: a floor-like gradient with a darker band, opaque.
inline std::shared_ptr<UIImage> mockupCameraFrame(int width, int height, double scale) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4u);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double v = 0.35 + 0.45 * y / height;
            const bool band = ((x + y) / std::max(1, width / 6)) % 2 == 0;
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4u;
            p[0] = static_cast<std::uint8_t>(255 * v * (band ? 0.92 : 1.0));
            p[1] = static_cast<std::uint8_t>(255 * v * 0.9 * (band ? 0.92 : 1.0));
            p[2] = static_cast<std::uint8_t>(255 * v * 0.75);
            p[3] = 255;
        }
    }
    return UIImage::imageWithRGBA(width, height, std::move(rgba), scale);
}

} // namespace vantri::testing
