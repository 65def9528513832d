// Building the screen: the layout of its views, the session run each time it appears and paused
// when it goes, what the user is told when tracking degrades or fails, and the short messages
// shown over whatever is on screen.
#include "screen/VantriViewController.h"

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NSBundle.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "shell/AnalyticsManager.h"
#include "shell/ApplicationSetting.h"

namespace vantri {

namespace {

constexpr double kResultLabelInset = 10.0;

// The message on screen, and the key it was shown with. Main thread only. Its presenter owns
// the alert; when the screen goes, so does the message.
struct MessageState {
    std::weak_ptr<UIAlertController> shown;
    std::optional<std::string> titleKey;

    std::shared_ptr<UIAlertController> alert() const { return shown.lock(); }
    void clear() {
        shown.reset();
        titleKey.reset();
    }
};
MessageState& messageState() {
    static MessageState state;
    return state;
}

std::string localized(const std::string& key) {
    return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

// How often a message that something else covers looks again whether it may go.
constexpr double kCoveredRetry = 0.25;

// Takes a message off the screen, but never what has been put over it since (the question
// before a snapshot is saved, waiting for its answer): dismissing a controller that presents
// another would take that one instead and leave the message up for good. A covered message goes
// as soon as it is uncovered.
void dismissMessage(const std::weak_ptr<UIAlertController>& weak, bool animated) {
    const auto alert = weak.lock();
    if (!alert || !alert->presentingViewController()) {
        return;
    }
    if (alert->presentedViewController()) {
        MainQueue::main().after(kCoveredRetry, [weak] { dismissMessage(weak, true); });
        return;
    }
    alert->dismissViewControllerAnimated(animated);
}

} // namespace

void VantriViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    const auto& root = view();
    const double W = root->bounds().width();
    const double H = root->bounds().height();
    const auto me = self();

    root->setBackgroundColor(UIColor::blackColor());
    sceneView_->setFrame(root->bounds());
    root->addSubview(sceneView_);
    sceneView_->setDelegate(std::weak_ptr<ARSCNViewDelegate>(me));

    resultLabelBg_->setBackgroundColor(UIColor::colorWithWhiteAlpha(1.0, 0.8));
    resultLabelBg_->layer().cornerRadius = 35;
    resultLabelBg_->setClipsToBounds(true);

    resultLabel_->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(
        me, &VantriViewController::changeMeasureUnitAction));
    resultLabel_->setUserInteractionEnabled(true);

    const CGRect background = CGRectMake(30, 40, W - 60, 70);
    resultLabelBg_->setFrame(background);
    resultLabel_->setFrame(CGRectInset(background, kResultLabelInset, 0));
    resultLabel_->setAttributedText(mode_.promptText());
    root->addSubview(resultLabelBg_);
    root->addSubview(resultLabel_);

    indicator_->setImage(UIImage::imageNamed("img_indicator_disable"));
    indicator_->setFrame(CGRectMake((W - 60) * 0.5, (H - 60) * 0.5, 60, 60));
    root->addSubview(indicator_);

    // The finish button lies beneath the place button until it is raised.
    root->addSubview(finishButton_);
    root->addSubview(placeButton_);
    finishButton_->addTarget(me, &VantriViewController::finishAreaAction,
                             UIControlEventTouchUpInside);
    placeButton_->addTarget(me, &VantriViewController::placeAction, UIControlEventTouchUpInside);
    placeButton_->setFrame(CGRectMake((W - 80) * 0.5, H - 30 - 80, 80, 80));
    finishButton_->setCenter(placeButton_->center());
    const double y = placeButton_->frame().minY();

    root->addSubview(cancelButton_);
    cancelButton_->addTarget(me, &VantriViewController::deleteAction, UIControlEventTouchUpInside);
    cancelButton_->setFrame(CGRectMake(40, y + 10, 60, 60));

    const auto& menu = menuButtonSet();
    root->addSubview(menu);
    menuButton_.measurement->addTarget(me, &VantriViewController::changeMeasureMode,
                                       UIControlEventTouchUpInside);
    menuButton_.more->addTarget(me, &VantriViewController::showMenuAction,
                                UIControlEventTouchUpInside);
    menuButton_.torch->addAction(
        [weak = weakSelf()](UIControl&) {
            if (const auto screen = weak.lock()) {
                screen->torch();
            }
        },
        UIControlEventTouchUpInside);
    menuButton_.save->addTarget(me, &VantriViewController::saveImage, UIControlEventTouchUpInside);
    menu->setFrame(CGRectMake(W - 40 - 60, y + 10, 60, 60));

    if (focusSquare_) {
        focusSquare_->setHidden(true);
        focusSquare_->removeFromParentNode();
    }
    focusSquare_ = std::make_shared<FocusSquare>();
    sceneView_->scene()->rootNode()->addChildNode(focusSquare_);

    if (const auto sound = NSBundle::mainBundle().pathForResource("SetPoint", "wav")) {
        SystemSoundID made = 0;
        if (AudioServicesCreateSystemSoundID(*sound, &made) == kAudioServicesNoError) {
            placeSoundID_ = made;
        }
    }
}

void VantriViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setIdleTimerDisabled(true);

    ARWorldTrackingConfiguration configuration;
    configuration.setPlaneDetection(ARPlaneDetection::horizontal);
    sceneView_->session()->runWithConfiguration(
        configuration, ARSessionRunOptionResetTracking | ARSessionRunOptionRemoveExistingAnchors);
    sceneView_->setDebugOptions(ARSCNDebugOptionShowFeaturePoints);

    measureUnit_ = ApplicationSetting::defaultUnit();
    updateResultLabel();
    resultLabel_->setAttributedText(mode_.promptText());
    updateFocusSquare();
    AnalyticsManager::shared().report("MainScreenShow");
}

void VantriViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    resultLabel_->setFrame(CGRectInset(resultLabelBg_->frame(), kResultLabelInset, 0));
}

void VantriViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    sceneView_->session()->pause();
}

void VantriViewController::sessionDidFailWithError(ARSession&, const NSError& error) {
    MainQueue::main().async([description = error.localizedDescription()] {
        showMessage(description, std::nullopt, nullptr, kMessageDisplayTime);
    });
}

void VantriViewController::sessionCameraDidChangeTrackingState(ARSession&, const ARCamera& camera) {
    MainQueue::main().async(
        [weak = weakSelf(),
         status = TrackingStatus{camera.trackingState(), camera.trackingStateReason()}] {
            if (const auto screen = weak.lock()) {
                screen->lastState_ = status;
                screen->showTrackingStatus();
            }
        });
}

void VantriViewController::showTrackingStatus() {
    const auto show = [this](const char* title, const char* message) {
        showMessage(title, std::string(message), self(), kMessageDisplayTime);
    };
    switch (lastState_.state) {
    case ARTrackingState::normal: {
        auto& current = messageState();
        if (const auto alert = current.alert()) {
            dismissMessage(alert, true);
        }
        current.clear();
        break;
    }
    case ARTrackingState::notAvailable:
        if (messageState().alert()) {
            showMessage("ARNotAvailable", std::nullopt, nullptr, kMessageDisplayTime);
        }
        break;
    case ARTrackingState::limited:
        switch (lastState_.reason) {
        case ARTrackingStateReason::initializing:
        case ARTrackingStateReason::relocalizing:
            show("ARInitializing", "ARInitializing");
            break;
        case ARTrackingStateReason::excessiveMotion:
            show("ARExcessiveMotion", "ARExcessiveMotionMessage");
            break;
        case ARTrackingStateReason::insufficientFeatures:
            show("ARExcessiveMotion", "ARInitializingMessage");
            break;
        case ARTrackingStateReason::none:
            break;
        }
        break;
    }
}

void VantriViewController::showMessage(std::string title, std::optional<std::string> message,
                                       std::shared_ptr<UIViewController> presenter,
                                       double displayTime) {
    MainQueue::main().async([title = std::move(title), message = std::move(message),
                             presenter = std::move(presenter), displayTime]() mutable {
        auto& current = messageState();
        const auto up = current.alert();
        if (!presenter) {
            if (const auto window = UIApplication::sharedApplication().keyWindow()) {
                presenter = topmostViewController(window->rootViewController());
            }
        } else if (const auto shown = presenter->presentedViewController(); shown && shown != up) {
            // Something else is up over the given presenter: show it over that.
            presenter = topmostViewController(presenter);
        }
        // The message being replaced is never the one to present its successor: it leaves the
        // screen at once, and a controller out of the window presents nothing.
        if (presenter && presenter == up) {
            presenter = up->presentingViewController();
        }
        if (!presenter) {
            return;
        }
        if (up) {
            dismissMessage(up, false);
        }
        const auto alert = UIAlertController::alertControllerWithTitle(
            localized(title),
            message ? std::optional<std::string>(localized(*message)) : std::nullopt,
            UIAlertControllerStyleAlert);
        current.clear();
        presenter->presentViewController(alert, true);
        if (!alert->presentingViewController()) {
            return; // refused (the presenter is not on screen): there is nothing to keep
        }
        current.shown = alert;
        current.titleKey = title;

        std::weak_ptr<UIAlertController> weakAlert = alert;
        MainQueue::main().after(displayTime, [weakAlert] {
            const auto shown = weakAlert.lock();
            if (!shown) {
                return;
            }
            // Only this message's own time is up: a newer one keeps its full time.
            dismissMessage(shown, true);
            auto& state = messageState();
            if (state.alert() == shown) {
                state.clear();
            }
        });
    });
}

std::shared_ptr<UIAlertController> VantriViewController::currentMessage() {
    return messageState().alert();
}

std::optional<std::string> VantriViewController::currentMessageTitleKey() {
    const auto& state = messageState();
    return state.alert() ? state.titleKey : std::nullopt;
}

std::shared_ptr<UIViewController>
VantriViewController::topmostViewController(std::shared_ptr<UIViewController> controller) {
    if (!controller) {
        return nullptr;
    }
    if (const auto navigation = std::dynamic_pointer_cast<UINavigationController>(controller)) {
        return topmostViewController(navigation->visibleViewController());
    }
    if (const auto tabs = std::dynamic_pointer_cast<UITabBarController>(controller)) {
        if (const auto selected = tabs->selectedViewController()) {
            return topmostViewController(selected);
        }
    }
    if (const auto presented = controller->presentedViewController()) {
        return topmostViewController(presented);
    }
    return controller;
}

} // namespace vantri
